#pragma once
// Preparing content for release: packing a finished library folder into a
// packed-folder archive beside it (after a check of its tags for factory
// use), and turning a patch library saved in the Halvora patch format into
// patch files of the product, rewritten in a copy of the library.
class ConversionDialogs;
class Index;
class SimpleString;

// The indexes the tag check reads by the packed folder's place; any may be
// null (that place is then not checked).
struct PackTagIndexes {
    Index* patches = nullptr;      // folders containing "/Patches/"
    Index* multis = nullptr;       // "/Multis/"
    Index* instruments = nullptr;  // "/Soundsources/"
};

// The index the tag check of a folder reads (null: no check).
Index* tagIndexForFolder(const char* folder, const PackTagIndexes& indexes);

// Checks the tags (a report in the temporary folder, shown when it finds
// tags not fit for factory data), asks "Proceed?", then packs the folder into
// <parent>/<name>.db, compressing the audio with compress. Posts the outcome
// in notice slot 1. 0 packed, 1 failed, -1 not asked to go on.
int packLibraryFolder(const char* folder, bool compress, ConversionDialogs& dialogs,
                      const PackTagIndexes& indexes);

// The Halvora patches folder: <Application Support>/Quillmont/MORVA (links
// resolved)/Halvora/Settings Library/Patches.
void halvoraPatchesFolder(SimpleString& out);

// Rewrites one patch file in place (the part class name, and the pitch-bend
// cutoff put in front of the first pbup attribute of each line), through a
// temporary file in the same folder. False, with the reason, when the file
// could not be read or replaced; the file is then as it was.
bool rewriteHalvoraPatch(const char* path, SimpleString& error);

// Copies the library libraryName (under the patches folder, else its
// "Factory" folder) to the sibling folder "<library> CONVERTED" and there
// rewrites every ".prt_hlv" patch and renames it to newExtension. Every
// refusal and the outcome is one "Notice" alert. The count of patches
// rewritten and renamed, or -1 when refused.
int convertPatchLibrary(const char* libraryName, const char* newExtension, ConversionDialogs& dialogs);
// The same for a library folder found elsewhere (base: the folder searched).
int convertPatchLibraryIn(const char* base, const char* libraryName, const char* newExtension,
                          ConversionDialogs& dialogs);
