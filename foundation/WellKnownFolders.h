#pragma once
// The places the system finds without being told: the user's Application
// Support folder (home of the maker's folder), the desktop, the temporary
// folder, the plug-in's own bundle and its resources, a bundle's version, and
// the nested folder menus some effect units offer.
//
// The loadable module lives in a bundle folder:
//     <folder>/Brastel.vst/Contents/x86_64-linux/Brastel.so
// with Contents/Resources/ and Contents/Info.plist beside the executable's folder.
#include <cstddef>

class SimpleString;
class StringList;

// The product's name ("Brastel" once the plug-in has started; empty before).
extern SimpleString productName;
// Folders the sample database searches for audio files (filled at start-up).
extern StringList audioSearchFolders;

// out = the Application Support folder (asked once, then kept) joined with
// name. With create, missing folders are made with permissions 0700.
void applicationSupportPath(SimpleString& out, const char* name, int create);
// $HOME/Desktop, or "/tmp" without HOME.
void desktopFolder(SimpleString& out);
// The temporary folder ("/tmp" when the platform gives none), joined with name
// when one is given.
void temporaryPath(SimpleString& out, const char* name);

// The path of the loaded module's executable file.
void moduleExecutablePath(SimpleString& out);
// The same into a caller's buffer (cut to fit; always terminated). False when
// it did not fit whole.
bool moduleExecutablePath(char* buffer, size_t size);
// The executable's folder followed by "/../Resources".
void bundleResourcesPath(SimpleString& out);
bool bundleResourcesPath(char* buffer, size_t size);
// The folder that holds the plug-in bundle (four levels above the executable);
// 0 with out unchanged when there are not enough levels.
int pluginFolder(SimpleString& out);
// pluginFolder + "/" + name (productName when null) + ".vst" when the path
// contains "/VST/", else ".component". 1; with a name given, 0 when
// pluginFolder fails.
int pluginBundlePath(SimpleString& out, const char* name = nullptr);
// The same two for a given executable path (what the module-based forms use).
int pluginFolderFor(const char* executablePath, SimpleString& out);
int pluginBundlePathFor(const char* executablePath, SimpleString& out, const char* name);

// The version of the bundle at bundlePath from its Contents/Info.plist
// (CFBundleVersion); "Unknown" with answer 1 when the property list lacks it,
// 0 when there is no bundle or no property list. Steps go to the diagnostics log.
int bundleVersion(const char* bundlePath, SimpleString& outVersion);

// The folder tree as one XML text: a "menu" element per folder whose
// attributes a0, a1, ... name its files (firstItem first at the top level),
// with nested elements for subfolders (those starting with excludePrefix left
// out). A packed folder is listed from its archive.
void folderMenuXml(const char* folder, const char* extensionFilter, SimpleString& out,
                   const char* firstItem, int keepExtensions, const char* excludePrefix);

// A process-wide path text with a setter and a getter (nothing else uses it).
void setModulePathText(const char* text);
const char* modulePathText();
