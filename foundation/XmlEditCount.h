#pragma once
// The number of edits made so far to parsed XML documents through XmlElement
// (an attribute set, a child added or removed), over the whole process. Whoever
// keeps something read out of a parsed document notes the count when reading and
// reads again once it has moved; an edit of any document moves it, so the check
// errs only on the side of reading again.
#include <cstdint>

std::uint64_t xmlEditCount();
