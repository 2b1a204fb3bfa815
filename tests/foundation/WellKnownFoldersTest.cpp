/*
 * Checks where the folder functions point, what they create on disk and which XML they build for
 * folder menus. Expected paths lie below the sandbox folder, and shell commands and TinyXML serve
 * as independent witnesses for permissions, links and menu contents. Two tests touch state shared
 * by the whole process: one removes HOME for a moment and puts it back, another sets the global
 * product name.
 */
#include "WellKnownFolders.h"
#include "SimpleString.h"

#include "ArchiveFixtures.h"
#include "FoundationTestHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace brastel::test;
using namespace archivetest;
using namespace foundationtest;

// The last argument decides whether the folder is made: with 1 it is created with mode 700, with 0
// only the path is put together.
TEST(WellKnownFolders, ApplicationSupportPathMakesTheMakersFolder0700)
{
    SimpleString path;
    applicationSupportPath(path, "QuillmontTest", 1);
    EXPECT_STREQ(path.text(), (sandboxDir() + "/data/QuillmontTest").c_str());
    EXPECT_EQ(permissionsOf(path.text()), "700");
    // An existing folder is left alone.
    ASSERT_EQ(runCommand("chmod 755 '" + std::string(path.text()) + "'"), 0);
    // The second call must not set the mode again, so the 755 given by chmod stays.
    applicationSupportPath(path, "QuillmontTest", 1);
    EXPECT_EQ(permissionsOf(path.text()), "755");
    SimpleString notMade;
    applicationSupportPath(notMade, "NotMade", 0);
    EXPECT_NE(::access(notMade.text(), F_OK), 0);
}

TEST(WellKnownFolders, DesktopAndTemporaryFolders)
{
    SimpleString desktop;
    desktopFolder(desktop);
    EXPECT_STREQ(desktop.text(), (sandboxDir() + "/home/Desktop").c_str());
    // Copied before unsetenv, because the pointer from getenv may not outlive the change.
    std::string home = std::getenv("HOME");
    unsetenv("HOME");
    desktopFolder(desktop);
    // Put back before the checks, so that a failing one cannot leave later tests without HOME.
    setenv("HOME", home.c_str(), 1);
    EXPECT_STREQ(desktop.text(), "/tmp");
    SimpleString tmp;
    temporaryPath(tmp, "x.txt");
    EXPECT_STREQ(tmp.text(), (sandboxDir() + "/tmp/x.txt").c_str());
    // Without a file name the result is the folder itself, with no slash at the end.
    temporaryPath(tmp, nullptr);
    EXPECT_STREQ(tmp.text(), (sandboxDir() + "/tmp").c_str());
}

TEST(WellKnownFolders, ModuleLocationAndBundlePaths)
{
    SimpleString exe;
    moduleExecutablePath(exe);
    std::string self;
    // Uses the number of this process, since /proc/self would name the readlink process instead.
    // Both paths are resolved so that links cannot make them differ.
    runCommand("readlink -f /proc/" + std::to_string(::getpid()) + "/exe", &self);
    // Drops the line feed that readlink prints.
    self.pop_back();
    std::string mine;
    runCommand("readlink -f '" + std::string(exe.text()) + "'", &mine);
    mine.pop_back();
    EXPECT_EQ(mine, self);
    char small[8];
    // A buffer that is too small makes the call fail, yet it is filled with 7 characters and a
    // terminator.
    EXPECT_FALSE(moduleExecutablePath(small, sizeof small));
    EXPECT_EQ(std::strlen(small), 7u);
    SimpleString resources;
    bundleResourcesPath(resources);
    // 13 is the length of "/../Resources".
    EXPECT_EQ(std::string(resources.text()).substr(std::string(resources.text()).size() - 13), "/../Resources");

    // The module sits three levels below its bundle folder: the file, the architecture folder and
    // Contents are dropped to reach Brastel.vst, and one more level gives the plug-in folder.
    const char* vstModule = "/home/u/.vst/VST/Brastel.vst/Contents/x86_64-linux/Brastel.so";
    SimpleString out;
    ASSERT_EQ(pluginFolderFor(vstModule, out), 1);
    EXPECT_STREQ(out.text(), "/home/u/.vst/VST");
    ASSERT_EQ(pluginBundlePathFor(vstModule, out, "Brastel"), 1);
    EXPECT_STREQ(out.text(), "/home/u/.vst/VST/Brastel.vst");
    const char* auModule = "/Library/Audio/Plug-Ins/Components/Brastel.component/Contents/MacOS/Brastel";
    ASSERT_EQ(pluginBundlePathFor(auModule, out, "Brastel"), 1);
    EXPECT_STREQ(out.text(), "/Library/Audio/Plug-Ins/Components/Brastel.component");
    // With a null name the bundle path is built from this global, which keeps its value after the
    // test.
    productName.assign("Brastel");
    ASSERT_EQ(pluginBundlePathFor(vstModule, out, nullptr), 1);
    EXPECT_STREQ(out.text(), "/home/u/.vst/VST/Brastel.vst");
    // On failure the functions return 0 and leave the output as it was.
    SimpleString unchanged("keep");
    EXPECT_EQ(pluginFolderFor("/a/b", unchanged), 0);
    EXPECT_STREQ(unchanged.text(), "keep");
    EXPECT_EQ(pluginBundlePathFor("/a/b", unchanged, "X"), 0);
}

TEST(WellKnownFolders, BundleVersionReadsInfoPlist)
{
    std::string root = makeTempDir("bundle");
    std::string bundle = root + "/My Plug.vst";
    ASSERT_EQ(runCommand("mkdir -p '" + bundle + "/Contents'"), 0);
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n";
    ASSERT_TRUE(writeFileBytes(bundle + "/Contents/Info.plist",
                               head + "<key>CFBundleName</key>\n<string>Brastel</string>\n"
                                      "<key>CFBundleVersion</key>\n<string>1.5.0e</string>\n</dict>\n</plist>\n"));
    SimpleString version;
    ASSERT_EQ(bundleVersion(bundle.c_str(), version), 1);
    EXPECT_STREQ(version.text(), "1.5.0e");

    ASSERT_TRUE(writeFileBytes(bundle + "/Contents/Info.plist",
                               head + "<key>CFBundleName</key>\n<string>Brastel</string>\n</dict>\n</plist>\n"));
    // A readable plist without the version key still counts as success and gives "Unknown". A
    // missing bundle, or one without a plist, gives 0 and leaves the text alone.
    ASSERT_EQ(bundleVersion(bundle.c_str(), version), 1);
    EXPECT_STREQ(version.text(), "Unknown");

    SimpleString none("none");
    EXPECT_EQ(bundleVersion((root + "/missing.vst").c_str(), none), 0);
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/Bare.vst'"), 0);
    EXPECT_EQ(bundleVersion((root + "/Bare.vst").c_str(), none), 0);
    EXPECT_STREQ(none.text(), "none");
}

TEST(WellKnownFolders, FolderMenuXml)
{
    std::string root = makeTempDir("menu");
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/Amps/Old' '" + root + "/Amps/_skip' && cd '" + root
                         + "/Amps' && touch a.wav b.wav noext c.aif Old/c.wav _skip/z.wav"),
              0);
    SimpleString xml;
    // The "None" entry takes a0 and moves the files up by one, so a.wav becomes a1. It is added to
    // the outer menu only: in Old the first file is a0. The last argument is a prefix, and folders
    // whose names start with it are left out.
    folderMenuXml((root + "/Amps").c_str(), "wav", xml, "None", 0, "_");
    TiXmlDocument doc;
    doc.Parse(xml.text());
    ASSERT_FALSE(doc.Error()) << xml.text();
    const TiXmlElement* menu = doc.RootElement();
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->Value(), "menu");
    EXPECT_STREQ(menu->Attribute("name"), "Amps");
    EXPECT_STREQ(menu->Attribute("a0"), "None");
    EXPECT_STREQ(menu->Attribute("a1"), "a");
    EXPECT_STREQ(menu->Attribute("a2"), "b");
    EXPECT_EQ(menu->Attribute("a3"), nullptr); // no file without extension, no ".aif"
    const TiXmlElement* old = menu->FirstChildElement("menu");
    ASSERT_NE(old, nullptr);
    EXPECT_STREQ(old->Attribute("name"), "Old");
    EXPECT_STREQ(old->Attribute("a0"), "c");
    EXPECT_EQ(old->NextSiblingElement("menu"), nullptr); // "_skip" left out

    // Kept extensions, no filter, and a packed folder read from its archive.
    ASSERT_TRUE(writeArchiveFromJson(root + "/Packed.db", R"({"x.wav": "1", "Sub": {"y.aif": "2"}})"));
    // No folder named Packed exists here, only Packed.db, so the entries must come from the
    // archive. The 1 keeps the extensions, and the empty prefix and null filter leave nothing out.
    folderMenuXml((root + "/Packed").c_str(), nullptr, xml, nullptr, 1, "");
    // Clearing frees the old tree, so menu and old must not be used again until menu is set from
    // the new root.
    doc.Clear();
    doc.Parse(xml.text());
    ASSERT_FALSE(doc.Error()) << xml.text();
    menu = doc.RootElement();
    EXPECT_STREQ(menu->Attribute("name"), "Packed");
    EXPECT_STREQ(menu->Attribute("a0"), "x.wav");
    EXPECT_EQ(menu->Attribute("a1"), nullptr);
    ASSERT_NE(menu->FirstChildElement("menu"), nullptr);
    EXPECT_STREQ(menu->FirstChildElement("menu")->Attribute("a0"), "y.aif");
}
