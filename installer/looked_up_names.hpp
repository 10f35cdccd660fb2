// Every name the installer looks up while it runs, declared once.
#pragma once

#include "pylayer/names.hpp"

namespace qv::installer {

// Names of the installer's namespace: bound at load (the modules, the
// blocks of code, the page's paths) and looked up there at use.
inline const Name kOs("os");
inline const Name kSys("sys");
inline const Name kFile("__file__");
inline const Name kBasePath("base_path");
inline const Name kFilePathHtml("file_path_html");
inline const Name kFilePathJs("file_path_js");
inline const Name kAfterLine("add_code_after_line");
inline const Name kAfterTwoLines("add_code_after_two_lines");
inline const Name kAfterThreeLines("add_code_after_three_lines");
inline const Name kCode1("code1");
inline const Name kCode2("code2");
inline const Name kCode3("code3");
inline const Name kCode4("code4");

// Modules a rewrite imports through the import system.
inline const Name kTempfile("tempfile");

// Built-in names, taken from the builtins.
inline const Name kOpen("open");

// Attributes and methods: of os, os.path, sys and tempfile, of the files
// opened, and of the lines read.
inline const Name kPath("path");
inline const Name kAbspath("abspath");
inline const Name kDirname("dirname");
inline const Name kBasename("basename");
inline const Name kRealpath("realpath");
inline const Name kJoin("join");
inline const Name kMeipass("_MEIPASS");
inline const Name kMkstemp("mkstemp");
inline const Name kStat("stat");
inline const Name kStMode("st_mode");
inline const Name kChmod("chmod");
inline const Name kReplace("replace");
inline const Name kUnlink("unlink");
inline const Name kReadlines("readlines");
inline const Name kWritelines("writelines");
inline const Name kClose("close");
inline const Name kEncoding("encoding");
inline const Name kErrors("errors");
inline const Name kCount("count");
inline const Name kEndswith("endswith");
inline const Name kRstrip("rstrip");

// Keyword names of the calls the installer makes.
inline const Name kPrefix("prefix");
inline const Name kSuffix("suffix");
inline const Name kDir("dir");

}  // namespace qv::installer
