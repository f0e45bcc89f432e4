# date/tz for the web build: the headers of Debian's package (date.h and tz.h are templates and
# inline code, the same on every target) with the page's own zone database, which has no zones.
set(date_headers ${CMAKE_BINARY_DIR}/date-headers)
file(MAKE_DIRECTORY ${date_headers})
# Only the date/ folder: the rest of the system's include folder is not for WebAssembly.
file(CREATE_LINK /usr/include/date ${date_headers}/date SYMBOLIC)
add_library(stundenring_web_zones STATIC ${CMAKE_CURRENT_LIST_DIR}/zone_database.cpp)
target_include_directories(stundenring_web_zones SYSTEM PUBLIC ${date_headers})
# As Debian's date and date-tz targets define them.
target_compile_definitions(stundenring_web_zones PUBLIC ONLY_C_LOCALE=1 HAS_STRING_VIEW=1
  USE_OS_TZDB=1)
add_library(date::date-tz ALIAS stundenring_web_zones)
