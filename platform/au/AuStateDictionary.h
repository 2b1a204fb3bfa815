#pragma once
// The dictionary a unit's state travels in between unit and host: text keys to
// values that are byte blocks ("data objects"), numbers or texts. Hosts keep
// such a dictionary in their documents; a unit saves into one and restores from
// one, and must check the kind of every value it reads, since the dictionary
// comes from outside.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class AuStateDictionary {
public:
    enum class Kind { Data, Number, Text };

    struct Value {
        Kind kind = Kind::Data;
        std::vector<std::uint8_t> bytes;  // Data
        std::int64_t number = 0;          // Number
        std::string text;                 // Text
    };

    // Each set replaces the key's value, whatever its kind was.
    void setData(const std::string& key, const void* bytes, std::size_t length);
    void setNumber(const std::string& key, std::int64_t number);
    void setText(const std::string& key, const std::string& text);
    bool remove(const std::string& key);
    void clear() { entries_.clear(); }

    // Null when the key is missing.
    const Value* find(const std::string& key) const;
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    // Null when missing or of another kind.
    const std::vector<std::uint8_t>* findData(const std::string& key) const;
    bool findNumber(const std::string& key, std::int64_t* number) const;
    const std::string* findText(const std::string& key) const;

    std::size_t size() const { return entries_.size(); }
    // Keys in the order they were first set.
    std::vector<std::string> keys() const;

private:
    Value& slot(const std::string& key);
    std::vector<std::pair<std::string, Value>> entries_;
};
