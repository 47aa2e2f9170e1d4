-- ardour7-lua ardour-removal.lua <session folder> <snapshot> <create|remove> <plug-in id> [tracks] [instances]
--   create: a new session at 48 kHz with <tracks> stereo tracks "Track 1" ..., the VST3 plug-in
--           first on each; saved.
--   remove: loads it, starts the transport, then removes the plug-in of the first <instances> tracks
--           one after another; prints "REMOVED instance <n> <seconds>" for each (the
--           wall-clock time of the call, which destroys the plug-in and Ardour's controls of
--           its parameters). Ardour's Lua has no call that removes a track.
io.stdout:setvbuf ("no")
local folder, snapshot, mode, id = arg[1], arg[2], arg[3], arg[4]
local tracks, instances = tonumber (arg[5] or "16"), tonumber (arg[6] or "3")

AudioEngine:set_backend ("None (Dummy)", "", "")
if mode == "create" then
  assert (create_session (folder, snapshot, 48000), "cannot create the session")
else
  assert (load_session (folder, snapshot), "cannot load the session")
end

local function now () return ARDOUR.LuaAPI.monotonic_time () / 1e6 end

local function run ()
  if mode == "create" then
    for i = 1, tracks do
      local track = Session:new_audio_track (2, 2, nil, 1, "Track " .. i, ARDOUR.PresentationInfo.max_order,
                                             ARDOUR.TrackMode.Normal, true, false):front ()
      local proc = ARDOUR.LuaAPI.new_plugin (Session, id, ARDOUR.PluginType.VST3, "")
      assert (not proc:isnil (), "cannot create the plug-in " .. id)
      assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "cannot insert the plug-in")
    end
    Session:save_state ("", false, false, false, false, false)
    print ("CREATED " .. tracks)
    return
  end

  Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep (2000000)
  print ("ROLLING " .. tostring (Session:transport_rolling ()))

  for i = 1, instances do
    local track = Session:route_by_name ("Track " .. i)
    assert (not track:isnil (), "no track " .. i)
    local proc = track:nth_plugin (0)
    assert (not proc:isnil (), "no plug-in on track " .. i)
    local t0 = now ()
    assert (track:remove_processor (proc, nil, true) == 0, "cannot remove the plug-in of track " .. i)
    proc = nil
    collectgarbage ()
    print (string.format ("REMOVED instance %d %.2f", i, now () - t0))
  end
end

local ok, failure = pcall (run)
collectgarbage ()
collectgarbage ()
close_session ()
assert (ok, failure)
