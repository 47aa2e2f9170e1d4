-- ardour7-lua create.lua <session folder> <session name> <seconds>
-- Creates a 48 kHz session with one stereo track, "Signal", and records a take of about
-- <seconds> from the dummy backend (the session cannot import files). Prints the take's
-- length ("LENGTH <samples>") and its files ("SOURCE <path>", left then right), which the
-- test then overwrites with audio of its own.
io.stdout:setvbuf ("no")
local folder, name, seconds = arg[1], arg[2], tonumber (arg[3])

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session (folder, name, 48000), "cannot create the session")

-- Every reference to a session object lives inside run (): Lua must have dropped them all
-- before close_session () deletes the session, or their destructors touch freed memory.
local function run ()
  local track = Session:new_audio_track (2, 2, nil, 1, "Signal", ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true, false):front ()
  track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
  Session:maybe_enable_record (false)
  Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep (math.floor (seconds * 1e6))
  Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)

  local region
  for _ = 1, 250 do
    for r in track:playlist ():region_list ():iter () do region = r end
    if region and not Session:transport_rolling () then break end
    ARDOUR.LuaAPI.usleep (20000)
  end
  assert (region, "nothing was recorded")
  print ("LENGTH " .. region:length ():samples ())
  local audio = region:to_audioregion ()
  for i = 0, audio:n_channels () - 1 do
    print ("SOURCE " .. audio:source (i):to_filesource ():path ())
  end
  Session:save_state ("", false, false, false, false, false)
end

local ok, failure = pcall (run)
collectgarbage ()
collectgarbage ()
close_session ()
assert (ok, failure)
