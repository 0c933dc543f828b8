/// @file
/// Web and HTTP: URL and HTML encoding and decoding and query strings (`HttpUtility`,
/// `NameValueCollection`, `HttpQSCollection`, namespace `Calvaron::Web`), form posts
/// (`formpost.h`) and web request utilities: chunked uploads, cookie-keeping clients,
/// availability checks, connectivity probes and response text (`chunkedupload.h`,
/// `webrequest.h`, `connectivity.h`, `webtext.h`).
///
/// @code
/// #include <calvaron/web.h>
/// using Calvaron::Web::HttpUtility;
/// std::u16string link = u"/search?q=" + HttpUtility::EncodeUrl(u"caf\u00E9 & bar");
///                                           // "/search?q=caf%C3%A9+%26+bar"
/// std::u16string safe = HttpUtility::EncodeHtml(u"<b>Fish & Chips</b>");
///                                           // "&lt;b&gt;Fish &amp; Chips&lt;/b&gt;"
/// auto query = HttpUtility::ParseQuery(u"?q=caf%C3%A9&page=2");
/// query.Get(u"q");                          // u"café"
/// @endcode
#pragma once

#include <calvaron/platform.h>
#include <calvaron/web/chunkedupload.h>
#include <calvaron/web/connectivity.h>
#include <calvaron/web/formpost.h>
#include <calvaron/web/httputility.h>
#include <calvaron/web/namevaluecollection.h>
#include <calvaron/web/webrequest.h>
#include <calvaron/web/webtext.h>
