/// @file
/// Configuration files.
///
/// INI files that a program edits without disturbing them: `IniDocument` reads a whole
/// file into line elements grouped into sections (`IniSection`), changes single
/// values, keys, sections and comments, and writes every other line back exactly as it
/// was read (comments, blank lines, indentation, spacing, lines it does not
/// understand; only white space at line ends is not kept). `IniReader` and `IniWriter`
/// work at the line level; `IniSettings` holds the process-wide markers, comment
/// strings and behaviour flags that all of them read.
///
/// @code
/// #include <calvaron/config.h>
/// using namespace Calvaron::Framework;
///
/// auto ini = IniDocument::Load(u"/etc/myapp.conf");
/// auto net = (*ini)[u"Network"];                    // found, or appended
/// std::u16string port = net->GetValue(u"Port", u"80");
/// net->SetValue(u"Port", u"8080");                  // that line changes, nothing else
/// ini->Save(u"/etc/myapp.conf");                    // replaced atomically
/// @endcode
#pragma once

#include <calvaron/platform.h>

#include <calvaron/config/commentedinifile.h>
#include <calvaron/config/iinifile.h>

#include <calvaron/config/inidocument.h>
#include <calvaron/config/inielement.h>
#include <calvaron/config/inifilefactory.h>
#include <calvaron/config/inireader.h>
#include <calvaron/config/inisection.h>
#include <calvaron/config/inisettings.h>
#include <calvaron/config/iniwriter.h>
#include <calvaron/config/profileinifile.h>
