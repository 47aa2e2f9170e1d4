-- ardour7-lua session.lua <session folder> <snapshot> <LV2|VST3> <plug-in id> <step>...
-- Creates or loads a session and runs the steps in order:
--   record:<seconds>     (the only step then) creates the session instead, at 48 kHz, with one
--                        stereo track "Signal", and records a take of about <seconds> from
--                        the dummy backend (a session cannot import files here); prints the
--                        take's length ("LENGTH <samples>") and files ("SOURCE <path>", left
--                        then right), which the caller overwrites with audio of its own
--   insert               puts the plug-in first on the track "Signal"
--   set:<name>=<value>   sets the plug-in parameter with that name (LV2: its own units,
--                        VST3: normalised)
--   host-bypass:<on|off> the host's own bypass of the plug-in
--   wait:<ms>            lets the engine run (LV2 hands parameter changes over in blocks)
--   count                prints "AUTOMATABLE <n>", the plug-in parameters Ardour automates
--   show:<name>          prints "VALUE <name>=<value>", the value Ardour shows
--   export:<folder>      exports the session range as 32-bit float WAV without dither
--   save | snapshot:<name>
-- Each step prints "DONE <step>"; any failure ends the script with an error.
io.stdout:setvbuf ("no")
local folder, snapshot, format, id = arg[1], arg[2], arg[3], arg[4]
local kExportPreset = "5e0c1a8e-3f4b-4a57-9d52-6c1e2b7f9a31" -- written by the test

AudioEngine:set_backend ("None (Dummy)", "", "")
if string.match (arg[5] or "", "^record:") then
  assert (create_session (folder, snapshot, 48000), "cannot create the session")
else
  assert (load_session (folder, snapshot), "cannot load the session")
end

-- Every reference to a session object lives inside run (): Lua must have dropped them all
-- before close_session () deletes the session, or their destructors touch freed memory.
local function record (seconds)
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

local function run ()
  if string.match (arg[5] or "", "^record:") then
    record (tonumber (string.match (arg[5], "^record:(.*)$")))
    print ("DONE " .. arg[5])
    return
  end

  local track = Session:route_by_name ("Signal")
  assert (not track:isnil (), "no track named Signal")

  local function plugin ()
    local proc = track:nth_plugin (0)
    assert (not proc:isnil (), "no plug-in on the track")
    return proc
  end

  local function control (label)
    local proc = plugin ()
    local plug = proc:to_insert ():plugin (0)
    for i = 0, plug:parameter_count () - 1 do
      if plug:parameter_is_input (i) and plug:parameter_label (i) == label then
        return proc:to_automatable ():automation_control (
          Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, i), false)
      end
    end
    -- LV2 parameters are plug-in properties (a type the Lua bindings do not name).
    for p in proc:to_automatable ():all_automatable_params ():iter () do
      if p:type () ~= ARDOUR.AutomationType.PluginAutomation then
        local c = proc:to_automatable ():automation_control (p, false)
        if not c:isnil () and c:desc ().label == label then return c end
      end
    end
    error ("no parameter named " .. label)
  end

  local kinds = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 }

  for i = 5, #arg do
    local step = arg[i]
    local verb, rest = string.match (step, "^([%a-]+):?(.*)$")
    if verb == "insert" then
      local proc = ARDOUR.LuaAPI.new_plugin (Session, id, kinds[format], "")
      assert (not proc:isnil (), "cannot create the plug-in " .. id)
      assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "cannot insert the plug-in")
    elseif verb == "set" then
      local label, value = string.match (rest, "^(.*)=([^=]*)$")
      control (label):set_value (tonumber (value), PBD.GroupControlDisposition.NoGroup)
    elseif verb == "host-bypass" then
      plugin ():to_insert ():enable (rest ~= "on")
    elseif verb == "wait" then
      ARDOUR.LuaAPI.usleep (tonumber (rest) * 1000)
    elseif verb == "count" then
      local n = 0
      local automatable = plugin ():to_automatable ()
      for p in automatable:all_automatable_params ():iter () do
        -- "hidden": the host's own ports (LV2 enabled and free-wheeling), not parameters
        if automatable:automation_control (p, false):name () ~= "hidden" then n = n + 1 end
      end
      print ("AUTOMATABLE " .. n)
    elseif verb == "show" then
      print ("VALUE " .. rest .. "=" .. control (rest):get_value ())
    elseif verb == "export" then
      local exporter = Session:simple_export ()
      local range = Session:locations ():session_range_location ()
      exporter:set_folder (rest)
      exporter:set_range (range:start ():samples (), range:_end ():samples ())
      assert (exporter:set_preset (kExportPreset), "no export preset")
      assert (exporter:check_outputs (), "no export outputs")
      assert (exporter:run_export (), "export failed")
      exporter = nil
      collectgarbage ()
    elseif verb == "save" then
      Session:save_state ("", false, false, false, false, false)
    elseif verb == "snapshot" then
      Session:save_state (rest, false, false, false, false, false)
    else
      error ("unknown step " .. step)
    end
    print ("DONE " .. step)
  end
end

local ok, failure = pcall (run)
collectgarbage ()
collectgarbage ()
close_session ()
assert (ok, failure)
