/*
 * Checks a 128-note frequency table: its built-in pitches, the lookups between notes and
 * frequencies, and the notes it takes from .tun files. A typical file test reads a small temporary
 * file into an equal-tempered table and compares it with a second, untouched one, so an expected
 * value is an equal-tempered pitch times a factor. That factor comes from the deviation (cents -
 * 100 * note) * 0.01: its whole semitones pick another table entry, and the remainder r scales
 * that entry by 1 + r * 0.05946 above zero or 1 + r * 0.056123 below. Two tests have a Python
 * script work out the same rule independently and skip themselves where Python is absent.
 */
#include "TestSupport.h"
#include "TuningTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::systemPython;
using brastel::test::writeFileBytes;

namespace {

TuningTable equalTable() {
    TuningTable t;
    t.setEqualTemperament();
    return t;
}

std::string tuningFile(const std::string& name, const std::string& text) {
    const std::string path = makeTempDir("tun") + "/" + name;
    writeFileBytes(path, text);
    return path;
}

// Compares the table's notes with a python model: equal temperament from note
// 57 at 440 Hz with the five-decimal semitone ratios (et), and `tun(n, v)`,
// which `model` defines, for each note line (note, value in cents).
void expectPythonModel(const TuningTable& t, const std::string& model,
                       const std::vector<std::pair<int, std::string>>& lines) {
    // Python's % and // round towards minus infinity, so notes below 57 need no special case: note
    // 48 gives index 3 and octave -1, hence 440 * 1.18921 / 2 = 261.626 Hz.
    std::string script =
        "R=[1.0,1.05946,1.12246,1.18921,1.25992,1.33484,1.4142,1.49831,1.5874,1.68179,1.7818,1.88775]\n"
        "def et(n):\n"
        "    return 440.0*R[(n-57)%12]*2.0**((n-57)//12)\n" +
        model + "for n,v in [";
    // The value is pasted in as source text, not as a number, so a caller may pass an expression
    // such as f32(6203.91) that its model defines. Python accepts the comma left after the last
    // pair.
    for (const auto& line : lines)
        script += "(" + std::to_string(line.first) + "," + line.second + "),";
    script += "]:\n    print('%.6f' % tun(n,v))\n";
    const std::string scriptPath = makeTempDir("tunpy") + "/tun.py";
    writeFileBytes(scriptPath, script);
    std::string output;
    // A failed ASSERT leaves this helper but not the test that called it, and it needs the helper
    // to return void.
    ASSERT_EQ(runCommand(systemPython() + " '" + scriptPath + "'", &output), 0);
    std::istringstream in(output);
    // The script prints one number per pair in the order of the list, so the results are matched
    // to their notes by position.
    for (const auto& line : lines) {
        double expected = 0.0;
        ASSERT_TRUE(in >> expected);
        // The tolerance is relative, two parts per million, because the table holds floats while
        // the script computes in doubles and prints six decimals.
        EXPECT_NEAR(t.frequency[line.first], expected, expected * 2e-6) << line.first;
    }
}

} // namespace

TEST(TuningTable, EqualTemperamentAndReference) {
    TuningTable t = equalTable();
    EXPECT_EQ(t.noteFrequency(57, 0.0f, 440.0f), 440.0f);
    EXPECT_EQ(t.noteFrequency(69, 0.0f, 440.0f), 880.0f);
    EXPECT_NEAR(t.noteFrequency(60, 0.0f, 440.0f), 523.25f, 0.01f);
    // Notes outside 0..127 are clamped to the ends of the table.
    EXPECT_EQ(t.noteFrequency(200, 0.0f, 440.0f), t.frequency[127]);
    EXPECT_EQ(t.noteFrequency(-5, 0.0f, 440.0f), t.frequency[0]);
    EXPECT_FLOAT_EQ(t.noteFrequency(57, 0.0f, 220.0f), 220.0f);
    t.setReferenceFrequency(442.0f);
    EXPECT_FLOAT_EQ(t.scale, 442.0f / 440.0f);
    EXPECT_FLOAT_EQ(t.referenceFrequency(), 442.0f);
    EXPECT_FLOAT_EQ(t.noteFrequency(57, 0.0f, 440.0f), 442.0f);
    // 200 Hz is refused, and the reference set before it stays in force.
    t.setReferenceFrequency(200.0f);
    EXPECT_FLOAT_EQ(t.referenceFrequency(), 442.0f);
    // Refilling the pitches keeps the reference scale; setEqualTemperament below also puts the
    // scale back to 1.
    t.fillEqualTemperament();
    EXPECT_FLOAT_EQ(t.scale, 442.0f / 440.0f);
    t.setEqualTemperament();
    EXPECT_EQ(t.scale, 1.0f);
}

TEST(TuningTable, BendsAndPositions) {
    TuningTable t = equalTable();
    // A bend of one semitone uses the linear steps for up and down: 1 + 0.05946 and 1 - 0.056123 =
    // 0.943877.
    EXPECT_FLOAT_EQ(t.noteFrequency(57, 1.0f, 440.0f), 440.0f * 1.05946f);
    EXPECT_FLOAT_EQ(t.noteFrequency(57, -1.0f, 440.0f), 440.0f * 0.943877f);
    EXPECT_EQ(t.notePositionOfFrequency(t.frequency[60]), 60.0f);
    // The top note lies near 25088 Hz, so 30000 Hz is past the table and answers 128, one beyond
    // the last note. Below note 0 (about 16.35 Hz) the position turns negative.
    EXPECT_EQ(t.notePositionOfFrequency(30000.0f), 128.0f);
    EXPECT_LT(t.notePositionOfFrequency(1.0f), 0.0f);
    // Positions between two notes are linear in Hz, not in cents: the arithmetic mean of two
    // neighbours is the half-way point.
    EXPECT_NEAR(t.notePositionOfFrequency(0.5f * (t.frequency[60] + t.frequency[61])), 60.5f, 1e-4f);
}

TEST(TuningTable, NearestNote) {
    EXPECT_EQ(nearestNoteForFrequency(0.0f), 0);
    EXPECT_EQ(nearestNoteForFrequency(30000.0f), 127);
    EXPECT_EQ(nearestNoteForFrequency(440.0f), 57);
    // Notes 57 and 58 lie at 440 and about 466.2 Hz, so the change-over is near 453 Hz; 452 and
    // 455 sit just on either side of it.
    EXPECT_EQ(nearestNoteForFrequency(452.0f), 57);
    EXPECT_EQ(nearestNoteForFrequency(455.0f), 58);
    EXPECT_EQ(nearestNoteForFrequency(-1e30f), 0);
    EXPECT_EQ(nearestNoteForFrequency(1e30f), 127);
    // NaN has a fixed answer too, the top note, so the result stays a valid table index.
    EXPECT_EQ(nearestNoteForFrequency(std::nanf("")), 127);
    // Each thread writes its own element, and both are joined before the reads, so the test itself
    // adds no data race.
    int seen[2] = {0, 0};
    std::thread a([&] { seen[0] = nearestNoteForFrequency(880.0f); });
    std::thread b([&] { seen[1] = nearestNoteForFrequency(880.0f); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], 69);
    EXPECT_EQ(seen[1], 69);
}

TEST(TuningTable, TunFileNotes) {
    TuningTable t = equalTable();
    const TuningTable et = equalTable();
    // Note 62 at 7250 is 10.5 semitones up: entry 72 times 1 + 0.5 * 0.05946. Note 10 at -1500 is
    // 25 semitones down, which clamps to entry 0. The lines from "Note 63" to "note 65=" must
    // change nothing: a capital N, a space before the equals sign, notes outside 0..127 and a
    // missing value.
    const std::string path = tuningFile("a.tun",
                                        "; comment\n"
                                        "[Tuning]\n"
                                        "note 60=6050\n"
                                        "note 61=6050\n"
                                        "note 62=7250\n"
                                        "note 10=-1500\n"
                                        "Note 63=6400\n"
                                        "note 64 =6500\n"
                                        "note 128=1000\n"
                                        "note -1=1000\n"
                                        "note 65=\n"
                                        "notes 66=6650 trailing\n");
    EXPECT_EQ(t.readTuningFile(path.c_str()), 1);
    EXPECT_FLOAT_EQ(t.frequency[60], float(double(et.frequency[60]) * 1.029730));
    // 6050 for note 61 is half a semitone below: ET(60) x 1.029730.
    EXPECT_FLOAT_EQ(t.frequency[61], float(double(et.frequency[60]) * 1.029730));
    EXPECT_FLOAT_EQ(t.frequency[62], float(double(et.frequency[72]) * 1.029730));
    EXPECT_EQ(t.frequency[10], et.frequency[0]);
    EXPECT_EQ(t.frequency[63], et.frequency[63]);
    EXPECT_EQ(t.frequency[64], et.frequency[64]);
    EXPECT_EQ(t.frequency[65], et.frequency[65]);
    EXPECT_EQ(t.frequency[66], et.frequency[66]); // "notes" is a note line the pattern cannot read
    EXPECT_EQ(t.frequency[59], et.frequency[59]);
    const std::string below = tuningFile("b.tun", "note 60=5950\n");
    EXPECT_EQ(t.readTuningFile(below.c_str()), 1);
    // The table still holds note 60 raised by the first file. The result is 1 - 0.5 * 0.056123
    // times the equal-tempered pitch, so a deviation does not build on what an earlier read left.
    EXPECT_FLOAT_EQ(t.frequency[60], float(double(et.frequency[60]) * 0.9719385));
}

TEST(TuningTable, ExactSectionsCrLfAndLongLines) {
    TuningTable t = equalTable();
    const TuningTable et = equalTable();
    // At 304 characters this comment is longer than one read piece (255 characters), and its tail
    // must disturb neither the notes nor the section mode.
    const std::string longLine = "; " + std::string(300, 'x') + "\r\n";
    const std::string path = tuningFile("c.tun",
                                        "[Exact Tuning]\r\n"
                                        "note 62=6203.91\r\n" +
                                            longLine +
                                            "[Other Section]\r\n"
                                            "note 63=6310.5\r\n"
                                            "[tuning]\r\n"
                                            "note 64=6410.5\r\n"
                                            "note 65=6520\r\n");
    EXPECT_EQ(t.readTuningFile(path.c_str()), 1);
    // 6203.91 is 0.0391 semitones above note 62. The fraction of a cent survives because the exact
    // section is active.
    EXPECT_NEAR(t.frequency[62], double(et.frequency[62]) * (1.0 + 0.0391 * 0.05946), 1e-3);
    // Another section keeps the exact mode.
    EXPECT_FLOAT_EQ(t.frequency[63], float(double(et.frequency[63]) * (1.0 + 0.105 * 0.05946)));
    // Back in whole cents, "6410.5" reads as 6410 and a CR stays harmlessly behind the value.
    EXPECT_FLOAT_EQ(t.frequency[64], float(double(et.frequency[64]) * (1.0 + 0.1 * 0.05946)));
    EXPECT_FLOAT_EQ(t.frequency[65], float(double(et.frequency[65]) * (1.0 + 0.2 * 0.05946)));
}

TEST(TuningTable, PiecesOfLongLinesAreLinesToo) {
    TuningTable t = equalTable();
    const TuningTable et = equalTable();
    // 255 characters of padding, then the rest of the line arrives as its own piece.
    const std::string path = tuningFile("d.tun", "; " + std::string(253, 'p') + "note 70=7100\n");
    EXPECT_EQ(t.readTuningFile(path.c_str()), 1);
    // 7100 for note 70 is one whole semitone up with no remainder, so the result is entry 71
    // itself.
    EXPECT_FLOAT_EQ(t.frequency[70], float(double(et.frequency[71])));
}

TEST(TuningTable, UnopenableFileResetsToEqualTemperament) {
    TuningTable t = equalTable();
    t.setReferenceFrequency(445.0f);
    t.frequency[40] = 1.0f;
    EXPECT_EQ(t.readTuningFile((makeTempDir("none") + "/missing.tun").c_str()), 0);
    EXPECT_EQ(t.frequency[40], equalTable().frequency[40]);
    // The reset restores the pitches but leaves the reference frequency, which is kept apart from
    // them.
    EXPECT_FLOAT_EQ(t.referenceFrequency(), 445.0f);
    // An empty file changes nothing and answers 1.
    t.frequency[41] = 2.0f;
    EXPECT_EQ(t.readTuningFile(tuningFile("e.tun", "").c_str()), 1);
    EXPECT_EQ(t.frequency[41], 2.0f);
}

TEST(TuningTable, FrequenciesAgainstPython) {
    if (runCommand(systemPython() + " -c 'pass' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 is not available";
    // The values cover a remainder within the note (4833), a whole step plus a remainder (5120
    // moves to entry 51 with 0.2 left), a negative remainder (5187.5 gives -0.125) and a fraction
    // of a cent (12050.25).
    const std::string path = tuningFile("f.tun",
                                        "[Tuning]\nnote 48=4833\nnote 50=5120\n[Exact Tuning]\nnote 52=5187.5\n"
                                        "note 120=12050.25\n");
    TuningTable t = equalTable();
    ASSERT_EQ(t.readTuningFile(path.c_str()), 1);
    // The deviation applied by the linear semitone step.
    expectPythonModel(t,
                      "def tun(n,v):\n"
                      "    s=(n*-100+v)*0.01\n"
                      "    k=int(s)\n"
                      "    t=min(127,max(0,n+k))\n"
                      "    r=s-k\n"
                      "    return et(t)*(1+r*0.05946 if r>0 else 1+r*0.056123)\n",
                      {{48, "4833"}, {50, "5120"}, {52, "5187.5"}, {120, "12050.25"}});
}

TEST(TuningTable, GarbageFilesLeaveFiniteFrequencies) {
    // Random bytes with note lines, huge values and broken numbers mixed in.
    std::string text;
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. The unsigned
    // arithmetic below wraps by definition.
    unsigned state = 12345;
    const char* pieces[] = {"note 5=99999999999\n", "note 7=-2147483648\n", "[Exact Tuning]\n", "note 9=nan\n",
                            "note 11=1e38\n",       "note 13=inf\n",         "note\n",            "note 2147483647=5\n"};
    for (int i = 0; i < 4000; ++i) {
        state = state * 1103515245u + 12345u;
        // Roughly one step in seven adds a whole piece; the others add a single byte, which may be
        // a zero or a line break.
        if (state % 7 == 0)
            text += pieces[(state >> 8) % 8];
        else
            text += static_cast<char>((state >> 16) & 0xFF);
    }
    TuningTable t = equalTable();
    EXPECT_EQ(t.readTuningFile(tuningFile("g.tun", text).c_str()), 1);
    // The exact pitches are left open here; what must hold after any such input is that no entry
    // becomes infinite or NaN.
    for (int n = 0; n < 128; ++n)
        EXPECT_TRUE(std::isfinite(t.frequency[n])) << n;
}

TEST(TuningTable, HugeAndNonFiniteValues) {
    TuningTable t = equalTable();
    const TuningTable et = equalTable();
    const std::string path = tuningFile("h.tun",
                                        "[Exact Tuning]\nnote 9=nan\nnote 10=inf\nnote 11=1e38\nnote 12=20000\n"
                                        "note 13=-90000.5\n[Tuning]\nnote 14=99999999999\nnote 99999999999=5\n");
    EXPECT_EQ(t.readTuningFile(path.c_str()), 1);
    // NaN and infinity are dropped, and the notes keep their pitch.
    for (int n : {9, 10})
        EXPECT_EQ(t.frequency[n], et.frequency[n]) << n;
    // A deviation far beyond the table lands on its top note.
    EXPECT_EQ(t.frequency[11], et.frequency[127]);
    // 20000 for note 12 is 188 semitones up; entry 200 clamps to 127.
    EXPECT_EQ(t.frequency[12], et.frequency[127]);
    EXPECT_EQ(t.frequency[14], et.frequency[127]);
    // -90000.5 for note 13 is -913.005 semitones. The whole part clamps to entry 0, and the
    // remainder of -0.005 is still applied to that entry.
    EXPECT_FLOAT_EQ(t.frequency[13], float(double(et.frequency[0]) * (1.0 - 0.005 * 0.056123)));
}

TEST(TuningTable, ScaleEditorExportAgainstPython) {
    if (runCommand(systemPython() + " -c 'pass' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 is not available";
    // The shape of a file as scale editors export it: a comment, whole cents
    // in [Tuning], then a note in hundredths of a cent in [Exact Tuning].
    const std::string path = tuningFile("minimal.tun",
                                        "; tuning exported from a scale editor\n"
                                        "[Tuning]\n"
                                        "note 60=6000\n"
                                        "note 61=6090\n"
                                        "[Exact Tuning]\n"
                                        "note 62=6203.91\n");
    TuningTable t = equalTable();
    const TuningTable et = equalTable();
    ASSERT_EQ(t.readTuningFile(path.c_str()), 1);
    // The same steps in single precision, as the reader computes them.
    expectPythonModel(t,
                      "import struct\n"
                      "def f32(x):\n"
                      "    return struct.unpack('f', struct.pack('f', x))[0]\n"
                      "def tun(n,v):\n"
                      "    s=f32(f32(n*-100+v)*f32(0.01))\n"
                      "    k=int(s)\n"
                      "    r=f32(s-k)\n"
                      "    return et(min(127,max(0,n+k)))*(1+r*0.05946 if r>0 else 1+r*0.056123)\n",
                      {{60, "6000"}, {61, "6090"}, {62, "f32(6203.91)"}});
    // Note 60 at 6000 cents is its equal-tempered pitch; 61 at 6090 lies
    // 10 cents below its own; 62 lies 3.91 cents above its own.
    EXPECT_EQ(t.frequency[60], et.frequency[60]);
    EXPECT_LT(t.frequency[61], et.frequency[61]);
    EXPECT_GT(t.frequency[62], et.frequency[62]);
    // Note 63 has no line in the file and keeps its pitch, so a partial file retunes just the
    // notes it names.
    EXPECT_EQ(t.frequency[63], et.frequency[63]);
}
