#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <utility>

namespace qb::rack::runtime
{
/** Lock-free publication of immutable frames to readers on any thread, the audio thread
    included.

    Readers open a ReadSection (two atomic counter updates, no lock, no allocation); inside it
    they may use the current frame and pin its node to keep using it after the section.
    The single writer (always under the owner's mutex) publishes with one atomic exchange and
    frees retired frames in collect(), which frees nothing while any read section is open and
    never the current or a pinned node.

    Both guards are RAII, so an exception in a reader cannot leave a count behind. */
template<typename FrameType>
class GenerationDomain
{
public:
    struct Node
    {
        explicit Node (std::unique_ptr<FrameType> f)
            : frame (std::move (f))
        {
        }

        std::unique_ptr<FrameType> frame;
        std::atomic<std::int64_t> pins{0};
    };

    //==============================================================================
    /** Keeps one node alive outside read sections. Movable, not copyable. */
    class Pin
    {
    public:
        Pin() noexcept = default;
        explicit Pin (Node* n) noexcept
            : node (n)
        {
        }
        Pin (Pin&& other) noexcept
            : node (std::exchange (other.node, nullptr))
        {
        }
        Pin& operator= (Pin&& other) noexcept
        {
            if (this != &other)
            {
                release();
                node = std::exchange (other.node, nullptr);
            }
            return *this;
        }
        Pin (const Pin&) = delete;
        Pin& operator= (const Pin&) = delete;
        ~Pin() { release(); }

        /** Drops the pin early; the frame may be freed by the next collection. */
        void release() noexcept
        {
            if (node != nullptr)
                std::exchange (node, nullptr)->pins.fetch_sub (1);
        }

        FrameType* frame() const noexcept { return node != nullptr ? node->frame.get() : nullptr; }
        Node* getNode() const noexcept { return node; }
        explicit operator bool() const noexcept { return frame() != nullptr; }

    private:
        Node* node = nullptr;
    };

    //==============================================================================
    /** One lock-free read of the published frame. */
    class ReadSection
    {
    public:
        explicit ReadSection (const GenerationDomain& d) noexcept
            : domain (d)
        {
            if (domain.readers.fetch_add (1) < 0)
            {
                domain.readers.fetch_sub (1);
                return;
            }
            entered = true;
            node = domain.current.load();
        }

        ~ReadSection()
        {
            if (entered)
                domain.readers.fetch_sub (1);
        }

        ReadSection (const ReadSection&) = delete;
        ReadSection& operator= (const ReadSection&) = delete;

        /** The published frame, or null when the domain is closed or empty. */
        FrameType* frame() const noexcept { return node != nullptr ? node->frame.get() : nullptr; }
        Node* getNode() const noexcept { return node; }

        /** Pins the node read by this section (an empty pin when there is none). */
        Pin pin() const noexcept
        {
            if (node == nullptr)
                return {};
            node->pins.fetch_add (1);
            return Pin (node);
        }

    private:
        const GenerationDomain& domain;
        Node* node = nullptr;
        bool entered = false;
    };

    //==============================================================================
    /** Pins the published frame through a read section of its own (an empty pin when there is
        none or the domain is closed). Lock-free and allocation-free, like ReadSection. */
    Pin pinCurrent() const noexcept
    {
        ReadSection section (*this);
        return section.pin();
    }

    //==============================================================================
    GenerationDomain() = default;
    ~GenerationDomain() { close(); }

    GenerationDomain (const GenerationDomain&) = delete;
    GenerationDomain& operator= (const GenerationDomain&) = delete;

    /** Writer only (owner's mutex held): appends a node for the frame and makes it current.
        Returns the published node, or null (frame dropped) when the domain is closed.
        Allocates; never call on the audio thread. */
    Node* publish (std::unique_ptr<FrameType> frame)
    {
        if (isClosed())
            return nullptr;
        auto& node = nodes.emplace_back (std::make_unique<Node> (std::move (frame)));
        current.exchange (node.get());
        return node.get();
    }

    /** Writer only: appends an empty node that publishNode() fills later. Lets a caller do the
        allocation before any step that must not fail. */
    Node* appendNode()
    {
        auto& node = nodes.emplace_back (std::make_unique<Node> (nullptr));
        return node.get();
    }

    /** Writer only: moves the frame into a node made by appendNode() and publishes it. */
    void publishNode (Node& node, std::unique_ptr<FrameType> frame) noexcept
    {
        node.frame = std::move (frame);
        current.exchange (&node);
    }

    /** Writer only: frees retired nodes when no read section is open. Returns how many. */
    int collect()
    {
        if ((readers.load() & kCountMask) != 0)
            return 0;

        auto* const live = current.load();
        int freed = 0;
        for (auto it = nodes.begin(); it != nodes.end();)
        {
            if (it->get() == live || (*it)->pins.load() > 0)
            {
                ++it;
                continue;
            }
            it = nodes.erase (it);
            ++freed;
        }
        return freed;
    }

    /** Writer only: closes the domain (later read sections see no frame) and frees every
        node regardless of pins. The owner stops readers before. */
    void close() noexcept
    {
        readers.fetch_or (kClosedBit);
        current.exchange (nullptr);
        nodes.clear();
    }

    bool isClosed() const noexcept { return readers.load() < 0; }

    /** Number of nodes held, current included (for tests and diagnostics). */
    std::size_t size() const noexcept { return nodes.size(); }

private:
    static constexpr std::int64_t kClosedBit = std::numeric_limits<std::int64_t>::min();
    static constexpr std::int64_t kCountMask = std::numeric_limits<std::int64_t>::max();

    mutable std::atomic<std::int64_t> readers{0};
    std::atomic<Node*> current{nullptr};
    std::list<std::unique_ptr<Node>> nodes;
};

} // namespace qb::rack::runtime
