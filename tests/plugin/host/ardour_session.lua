-- Ardour's headless session tool with the dummy audio backend: a session whose
-- MIDI track has Brastel as its instrument, two seconds of transport, and the
-- session's output exported as a WAV file. Prints what the test checks.
-- args: SESSION_FOLDER EXPORT_FOLDER
local session_folder, export_folder = arg[1], arg[2]
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session(session_folder, "brastel", 44100)
assert(s, "no session")

local info = nil
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.type == ARDOUR.PluginType.LXVST and p.name == "Brastel" then info = p end
end
assert(info, "Brastel is not among Ardour's Linux VST plug-ins")
print("listed: " .. info.name .. " by " .. info.creator)

local tracks = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Brastel",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert(tracks:size() == 1, "no MIDI track")
local instrument = tracks:front():nth_plugin(0)
assert(not instrument:isnil(), "the track has no instrument")
print("instrument: " .. instrument:display_name())

s:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(1500000)
print("rolled: " .. tostring(s:transport_sample() > 0))
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(200000)

local e = s:simple_export()
e:set_name("brastel")
e:set_folder(export_folder)
e:set_range(0, 88200)
-- "WAV @ session-rate", one of Ardour's own presets
assert(e:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
print("exported: " .. tostring(e:run_export()))
close_session()
