# The loopback HTTP server that web and HTTP client tests start: cpp-httplib, which
# Debian builds as a shared library found through pkg-config.
if(NOT TARGET PkgConfig::CppHttplib)
  pkg_check_modules(CppHttplib REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
