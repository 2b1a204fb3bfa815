#pragma once
// SimpleString: the system's growable 8-bit text (NUL-ended bytes).
//
// Buffer rules every operation follows:
//  - assignment copies into the current buffer when it is large enough, else
//    replaces it by one of exactly strlen + 1 bytes (never shrinks, never doubles);
//  - appending reallocates to 2 x (length + appended + 1) bytes when the text
//    does not fit, else appends in place.
// An unallocated string (capacity 0) has no buffer; reading its text gives a
// shared, read-only empty text, never a null pointer.
#include <cstdint>

class SimpleString {
public:
    // Tags for the constructor forms with a preset buffer.
    enum Reserve1024 { reserve1024 };
    enum Reserve256 { reserve256 };
    enum Zeroed { zeroed };

    SimpleString();                               // 1024-byte buffer, empty text
    explicit SimpleString(Reserve1024);           // the same
    explicit SimpleString(Reserve256);            // 256-byte buffer, empty text
    SimpleString(const char* text);               // exact copy; null: unallocated
    SimpleString(const char* text, Zeroed);       // unallocated, then assigned
    SimpleString(const char* text, Reserve256);   // 256-byte buffer, then assigned
    SimpleString(const char* text, Reserve1024);  // 1024-byte buffer, then assigned
    SimpleString(const SimpleString& other);      // exact copy; unallocated stays unallocated
    explicit SimpleString(const SimpleString* other); // unallocated, then assign(other)
    SimpleString(SimpleString&& other) noexcept;  // takes the other's buffer
    ~SimpleString();

    // Exact copy of another string (as the copy constructor), replacing the own text.
    void copyFrom(const SimpleString& other);

    // --- Reading
    const char* text() const { return data_ ? data_ : emptyText(); }
    int length() const { return length_; }
    unsigned capacity() const { return capacity_; }
    bool isAllocated() const { return capacity_ != 0; }
    bool isEmpty() const { return length_ == 0; }
    // The raw buffer (null when unallocated). Writers must keep a NUL within
    // capacity() and call recomputeLength() afterwards.
    char* buffer() { return data_; }
    void recomputeLength();
    static const char* emptyText();

    // --- Assignment (growth rule 1)
    void assign(const char* text);                // null: free, unallocated
    void assign(const SimpleString* other);       // null: free, unallocated
    SimpleString& operator=(const char* text) { assign(text); return *this; }
    SimpleString& operator=(const SimpleString& other);

    // --- Appending (growth rule 2)
    void append(const char* text);                // null: nothing
    void append(const SimpleString& other);
    void appendN(const char* text, int n);        // first min(n, strlen) bytes
    void appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void appendChar(char c);                      // a NUL byte is not appended
    void appendUtf8(uint32_t codePoint);
    void prepend(const char* text);
    void copyTo(char* destination) const;         // destination must be large enough

    // --- Comparison and search (an unallocated string reads as "")
    int equals(const SimpleString& other) const;      // 0 unless both allocated
    int greaterThan(const SimpleString& other) const; // 0 unless both allocated
    int lessThan(const SimpleString& other) const;    // 0 unless both allocated
    int compare(const char* text) const;              // strcmp(own, text); text not null
    int compare(const SimpleString& other) const;
    int compareNoCase(const char* text) const;        // strcasecmp(text, own); null: 1
    int compareNoCase(const SimpleString* other) const;
    int startsWith(const char* prefix, int foldCase = 0) const;
    int startsWith(const SimpleString& prefix, int foldCase = 0) const;
    int endsWith(const char* suffix) const;
    int find(const char* pattern) const;              // byte index or -1
    int findChar(char c, int start = 0) const;        // byte index or -1
    // 0 when the words match (all of them with matchAll, any one without), else 1.
    int containsWords(const char* words, int matchAll) const;
    int containsWords(const SimpleString* words, int matchAll) const;
    float firstNumber() const;                        // 3.4028235e38 when none

    // --- Changing the text in place
    void toLowerCase();
    void replaceLineBreaksWithSpaces();
    void replaceAll(const char* pattern, const char* replacement);
    void truncateAtLast(const char* pattern);
    void replaceCharDoublingExisting(char from, char to);
    void replaceCharUnlessDoubled(char from, char to);
    bool escapeXml();
    bool unescapeXmlEntities();
    SimpleString* escapedXmlCopy() const;   // new string (caller deletes) or null
    SimpleString* unescapedXmlCopy() const; // new string (caller deletes) or null
    void encodeSpacesForUrl();

private:
    void assignBytes(const char* text, int n);
    void appendBytes(const char* text, int n);
    void release();

    char* data_ = nullptr;
    uint32_t capacity_ = 0;
    int32_t length_ = 0;
};

// Case-insensitive search (ASCII upper-case folding): the first match of
// pattern in text, text itself for an empty pattern, null when absent or when
// either argument is null.
const char* findIgnoringCase(const char* text, const char* pattern);

// A malloc'ed copy of text with every occurrence of pattern replaced (left to
// right, no rescanning); free() it. Null for a null text or a failed allocation.
char* replaceAllInCString(const char* text, const char* pattern, const char* replacement);

// Removes leading and trailing space characters in place.
void trimWhitespace(SimpleString& string);

// True when the text holds > < & " ' CR or LF.
bool needsXmlEscape(const char* text);

// True for printable bytes, carriage return and line feed.
bool isPrintableOrLineBreak(int c);

// Reads up to three dot-separated numbers starting at the first digit of the
// text; missing parts (and a null text or one without digits) give -1.
void parseVersionNumbers(const char* text, int* major, int* minor, int* patch);
void parseVersionNumbers(const SimpleString* string, int* major, int* minor, int* patch);

// major * 10000 + minor * 100 + patch; -1 when there is no major number.
int versionNumber(const char* text);
int versionNumber(const SimpleString& string);
