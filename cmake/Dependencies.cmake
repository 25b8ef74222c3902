# Third-party libraries, all from Debian packages (see scripts/setup).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(SQLite3 REQUIRED)
# The cloud stand-in's server backend (libpq-dev).
find_package(PostgreSQL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json REQUIRED)
# 2.2 brings plist_get_string_ptr, plist_get_data_ptr and plist_to_bin_free.
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0>=2.2)
pkg_check_modules(URIPARSER REQUIRED IMPORTED_TARGET liburiparser)
# Quillmere sees whether it can open an X display before Qt tries (Qt aborts
# without one).
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
# The browser stand-in compiles content-rule lists with WebKit.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkitgtk-6.0)

if(QM_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QM_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
# The interface: Qt 6 Widgets; SVG images; the desktop portal over D-Bus; the
# single-instance socket and network reachability.
find_package(Qt6 REQUIRED COMPONENTS Widgets Svg DBus Network)
if(QM_BUILD_TESTS)
  find_package(Qt6 REQUIRED COMPONENTS Test)
endif()
# lrelease of qt6-l10n-tools, called directly (Qt's LinguistTools package is
# in the heavier qt6-tools-dev).
find_program(QM_LRELEASE NAMES lrelease lrelease-qt6 HINTS /usr/lib/qt6/bin REQUIRED)
