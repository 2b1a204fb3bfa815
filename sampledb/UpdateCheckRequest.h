#pragma once
// The update check request: the maker's instruments installed beside this
// plug-in with their versions, and the versions of their sound libraries,
// as one text for the maker's update service.
//
// The service's base address is configuration: setUpdateServiceAddress, or
// the environment variable BRASTEL_UPDATE_SERVICE when nothing was set. An
// empty address means offline: no request is built.
class LibraryVersionList;
class SimpleString;

void setUpdateServiceAddress(const char* address);
// The configured address ("" when offline).
const char* updateServiceAddress();

// Replaces out with the request. False (out emptied) when offline.
bool buildUpdateCheckRequest(LibraryVersionList& scratch, bool automatic, SimpleString& out);
// The same for the plug-in whose executable lies at executablePath.
bool buildUpdateCheckRequestFor(const char* executablePath, LibraryVersionList& scratch, bool automatic,
                                SimpleString& out);
