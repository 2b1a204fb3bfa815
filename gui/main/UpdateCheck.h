#pragma once
// What the update check makes of the service's reply.
#include <cstddef>
#include <cstdint>
#include <string>

namespace net {
struct FetchResult;
}

namespace updatecheck {

// The service's word that updates exist; anywhere in the reply.
constexpr char kMarker[] = "UPDATES-ARE-AVAILABLE";

// The label's texts and colours of the states shown.
constexpr char kUpToDateText[] = "You are up to date \xE2\x9C\x94";
constexpr char kUpdatesText[] = "Updates are available!";

bool replyHasMarker(const char* reply, std::size_t size);
inline bool replyHasMarker(const std::string& reply) { return replyHasMarker(reply.data(), reply.size()); }
// The state a fetch gives: 3 for a reply with the marker, 2 for any other reply
// (an empty one too), 4 for a fetch that failed, was refused or was stopped.
std::int32_t stateOfFetch(const net::FetchResult& result);

} // namespace updatecheck
