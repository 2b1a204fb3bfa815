#pragma once
// The product's identity and folders, shared by its master and its part
// engines: name "Brastel", version text "1.5.0e", short form "brs", the
// product data folder and the roots of its sound sources.
class LibraryVersionList;
class SimpleString;
class StringList;
class DadudOzuduv;
class ParameterListener;

namespace VexoProduct {

constexpr const char* kName = "Brastel";
constexpr const char* kVersion = "1.5.0e";
constexpr const char* kShortForm = "brs";
constexpr int kPartParameterCount = 2974;
constexpr int kPartCount = 8;

// Appends to each text given: the name, the version text, the short form and
// the product data folder; sets flag to 0.
void getProductInfo(SimpleString* name, SimpleString* version, SimpleString* shortForm, SimpleString* folder,
                    int* flag);

// The product's answer to the foundation's identity queries, registered once.
void registerProductInfo();

// <Application Support>/Quillmont (made when missing)/MORVA (a link there is
// followed)/Brastel (made when missing): worked out on the first call and
// kept for the life of the process.
void getProductDataFolder(SimpleString& path);

// The folders sound sources are found under: one entry, the product data
// folder joined with "Soundsources". Built once, under its own lock.
StringList* getSoundSourceRoots();

// The product's library records found on disk (its entry of the maker's
// product list). True.
bool listFactoryLibraries(LibraryVersionList& list, int mode);
// True when, for one of the product's libraries, the library's folder joined
// with "/Settings Library/Patches/Factory/" and relativePath exists.
bool factoryPatchExists(const char* relativePath);

// The remote-control session lives above the master (in the plug-in layer),
// so the layer that has it installs how a master makes one. Null: none.
using RemoteControlFactory = ParameterListener* (*)(DadudOzuduv* master);
void setRemoteControlFactory(RemoteControlFactory factory);
RemoteControlFactory remoteControlFactory();

} // namespace VexoProduct
