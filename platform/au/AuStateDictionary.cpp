/*
 * Keeps a small ordered map as a vector of key and value pairs, searched from the front by exact
 * key. The setters go through slot, which hands back an emptied value to fill, and the typed
 * finders go through find and then check the kind. Pointers from the finders lead into the vector,
 * so they must not be kept across a set, remove or clear.
 */
#include "AuStateDictionary.h"

AuStateDictionary::Value& AuStateDictionary::slot(const std::string& key)
{
    for (auto& entry : entries_) {
        if (entry.first == key) {
            // Resetting the whole value drops what an earlier kind left behind: a key that held
            // text and is set to a number keeps no old text.
            entry.second = Value();
            return entry.second;
        }
    }
    // A new key goes to the end, which gives keys its order; replacing a value leaves the key
    // where it was.
    entries_.emplace_back(key, Value());
    return entries_.back().second;
}

void AuStateDictionary::setData(const std::string& key, const void* bytes, std::size_t length)
{
    Value& value = slot(key);
    value.kind = Kind::Data;
    // A null pointer or zero length still stores the key, as an empty data value, so findData then
    // answers an empty vector and not null.
    if (length > 0 && bytes != nullptr) {
        const auto* begin = static_cast<const std::uint8_t*>(bytes);
        value.bytes.assign(begin, begin + length);
    }
}

void AuStateDictionary::setNumber(const std::string& key, std::int64_t number)
{
    Value& value = slot(key);
    value.kind = Kind::Number;
    value.number = number;
}

void AuStateDictionary::setText(const std::string& key, const std::string& text)
{
    Value& value = slot(key);
    value.kind = Kind::Text;
    value.text = text;
}

bool AuStateDictionary::remove(const std::string& key)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            // Erasing invalidates the iterator, so the search ends here. A key that is removed and
            // set again moves to the end of the order.
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

const AuStateDictionary::Value* AuStateDictionary::find(const std::string& key) const
{
    for (const auto& entry : entries_) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

const std::vector<std::uint8_t>* AuStateDictionary::findData(const std::string& key) const
{
    const Value* value = find(key);
    return value != nullptr && value->kind == Kind::Data ? &value->bytes : nullptr;
}

bool AuStateDictionary::findNumber(const std::string& key, std::int64_t* number) const
{
    const Value* value = find(key);
    if (value == nullptr || value->kind != Kind::Number)
        return false;
    // A null destination is allowed and turns the call into a test for a number under that key.
    if (number != nullptr)
        *number = value->number;
    return true;
}

const std::string* AuStateDictionary::findText(const std::string& key) const
{
    const Value* value = find(key);
    return value != nullptr && value->kind == Kind::Text ? &value->text : nullptr;
}

std::vector<std::string> AuStateDictionary::keys() const
{
    std::vector<std::string> result;
    result.reserve(entries_.size());
    for (const auto& entry : entries_)
        result.push_back(entry.first);
    return result;
}
