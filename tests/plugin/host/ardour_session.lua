-- Ardour's headless session tool with the dummy audio backend: a session whose
-- MIDI track has Brastel as its instrument and a MIDI region, EXPORT_SAMPLES
-- frames long, holding the notes of NOTES_FILE; the session is saved for
-- ardour_export.lua. Prints what the test checks.
--
-- The headless tool cannot import a MIDI file, so the region is made the way a
-- user makes one without the editor: the track records a short take from
-- Ardour's virtual keyboard port (one note written to it), then the take's
-- notes are replaced by the file's notes through the region's MIDI model.
--
-- NOTES_FILE lines: START_QUARTERS LENGTH_QUARTERS KEY VELOCITY CHANNEL(1-16)
-- args: SESSION_FOLDER NOTES_FILE EXPORT_SAMPLES BLOCK_FRAMES
local session_folder, notes_file = arg[1], arg[2]
local export_samples, block_frames = tonumber(arg[3]), tonumber(arg[4])
local ticks_per_quarter = 1920

local notes = {}
for line in io.lines(notes_file) do
  local start, length, key, velocity, channel = line:match("^(%S+) (%S+) (%d+) (%d+) (%d+)$")
  assert(start, "bad note line: " .. line)
  notes[#notes + 1] = { start = tonumber(start), length = tonumber(length), key = tonumber(key),
                        velocity = tonumber(velocity), channel = tonumber(channel) }
end
assert(#notes > 0, "no notes in " .. notes_file)

AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_buffer_size(block_frames)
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
local track = tracks:front()
local instrument = track:nth_plugin(0)
assert(not instrument:isnil(), "the track has no instrument")
print("instrument: " .. instrument:display_name())

-- A short take from the virtual keyboard gives the track a MIDI region.
local keyboard = nil
local _, ports = AudioEngine:get_ports(ARDOUR.DataType("midi"), ARDOUR.PortList())
for p in ports[2]:iter() do
  if p:name() == "x-virtual-keyboard" then keyboard = p:to_asyncmidiport() end
end
assert(keyboard and not keyboard:isnil(), "no virtual keyboard port")
track:input():nth(0):connect("x-virtual-keyboard")
ARDOUR.LuaAPI.usleep(100000)
assert(track:can_record(), "the track cannot record")
track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
s:maybe_enable_record(false)
ARDOUR.LuaAPI.usleep(200000)
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(300000)
local on, off = C.ByteVector(), C.ByteVector()
on:add({ 0x90, 60, 100 })
off:add({ 0x80, 60, 0 })
keyboard:write(on:to_array(), 3, 0)
ARDOUR.LuaAPI.usleep(200000)
keyboard:write(off:to_array(), 3, 0)
ARDOUR.LuaAPI.usleep(300000)
print("rolled: " .. tostring(s:transport_sample() > 0))
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
s:disable_record(false, false)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
track:input():disconnect_all(nil)
ARDOUR.LuaAPI.usleep(200000)

local playlist = track:playlist()
assert(playlist:n_regions() == 1, "the take made " .. playlist:n_regions() .. " regions")
local region = nil
for r in playlist:region_list():iter() do region = r:to_midiregion() end
assert(region and not region:isnil(), "the take is no MIDI region")
assert(region:position():samples() == 0, "the take starts at " .. region:position():samples())

-- The file's notes replace the take's.
local model = region:midi_source(0):model()
local command = model:new_note_diff_command("song")
for old in ARDOUR.LuaAPI.note_list(model):iter() do command:remove(old) end
for _, n in ipairs(notes) do
  local function beats(q)
    local ticks = math.floor(q * ticks_per_quarter + 0.5)
    return Temporal.Beats(ticks // ticks_per_quarter, ticks % ticks_per_quarter)
  end
  command:add(ARDOUR.LuaAPI.new_noteptr(n.channel - 1, beats(n.start), beats(n.length), n.key, n.velocity))
end
model:apply_command(s, command)
region:set_length(Temporal.timecnt_t(export_samples))
local count = 0
for _ in ARDOUR.LuaAPI.note_list(model):iter() do count = count + 1 end
print("region notes: " .. count)

-- The host keeps the plug-in's state in its session and gives it back when the
-- session opens again (a new instance sounds only once a state reaches it: the
-- first-use state is loaded by the editor, which a headless host never opens).
assert(s:save_state("", false, false, false, false, false) == 0, "the session was not saved")
print("saved: " .. session_folder)
close_session()
