#pragma once
// Converter between raw bytes and an annotated ASCII text form.
//
// textToBytes reads lines whose words each stand for bytes: hexadecimal
// ("3c"), base-2 ("0101", "1,1"), decimal with byte count and order ("'60",
// "2'300", "u4'-7", "'1.5"), variable-length quantities ("v480"), tempos
// ("t120"), pitch bends ("p0.5"), characters ("+A") and quoted strings, with
// comments after '#', '/' or ';'. bytesToText writes bytes as hexadecimal,
// hexadecimal with a character line, plain text, or (midiOption) as the
// annotated lines of a Standard MIDI File, which textToBytes reads back into
// the same bytes. Diagnostics go to the standard error stream.
#include <iosfwd>
#include <string>
#include <vector>

class binasc {
public:
    binasc() = default;

    void setBytesOption(int value) { bytesOption_ = value != 0; }
    void bytesOptionOn() { bytesOption_ = true; }
    void bytesOptionOff() { bytesOption_ = false; }
    int bytesOption() const { return bytesOption_ ? 1 : 0; }

    void setCommentsOption(int value) { commentsOption_ = value != 0; }
    void commentsOptionOn() { commentsOption_ = true; }
    void commentsOptionOff() { commentsOption_ = false; }
    int commentsOption() const { return commentsOption_ ? 1 : 0; }

    void setMidiOption(int value) { midiOption_ = value != 0; }
    void midiOptionOn() { midiOption_ = true; }
    void midiOptionOff() { midiOption_ = false; }
    int midiOption() const { return midiOption_ ? 1 : 0; }

    void setMaxLineLength(int value) { maxLineLength_ = value > 0 ? value : 75; }
    int maxLineLength() const { return maxLineLength_; }
    void setMaxLineBytes(int value) { maxLineBytes_ = value > 0 ? value : 25; }
    int maxLineBytes() const { return maxLineBytes_; }

    int textToBytes(std::ostream& out, std::istream& in);
    int textToBytes(const std::string& outFile, const std::string& inFile);
    int textToBytes(const std::string& outFile, std::istream& in);
    int textToBytes(std::ostream& out, const std::string& inFile);

    int bytesToText(std::ostream& out, std::istream& in);
    int bytesToText(const std::string& outFile, const std::string& inFile);
    int bytesToText(const std::string& outFile, std::istream& in);
    int bytesToText(std::ostream& out, const std::string& inFile);

    // "C4" for key 60, "A4" for key 69.
    static std::string keyName(int key);

private:
    int convertLine(std::ostream& out, const std::string& line, int lineNumber);
    // Collects the word that starts at pos (a quoted string when the
    // character there is a double quote); pos moves past its terminator.
    static std::string nextWord(const std::string& line, size_t& pos);
    int writeMidiText(std::ostream& out, const std::vector<unsigned char>& input);
    int writeHexText(std::ostream& out, const std::vector<unsigned char>& input);
    int writeHexTextWithCharacters(std::ostream& out, const std::vector<unsigned char>& input);
    int writeTextOnly(std::ostream& out, const std::vector<unsigned char>& input);

    bool bytesOption_ = true;
    bool commentsOption_ = false;
    bool midiOption_ = false;
    int maxLineLength_ = 75;
    int maxLineBytes_ = 25;
};
