# Sourced by the build scripts after they set $here (the checkout). ccache then serves hits across
# checkouts in other folders, and serves the precompiled headers (cmake/QbBuildSpeed.cmake), which
# it caches only with this sloppiness.
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
