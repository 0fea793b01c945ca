# Warnings and sanitizers for the project's own targets; third-party headers
# come in as SYSTEM includes so their warnings never fail the build.
add_library(quillmere_options INTERFACE)
target_compile_options(quillmere_options INTERFACE -Wall -Wextra)
if(QUILLMERE_WERROR)
  target_compile_options(quillmere_options INTERFACE -Werror)
endif()
if(QUILLMERE_SANITIZE)
  target_compile_options(quillmere_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quillmere_options INTERFACE -fsanitize=address,undefined)
endif()

# Adds every .cpp of a folder to a target. New files are picked up at the next build.
function(quillmere_glob_sources target folder)
  file(GLOB _sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  target_sources(${target} PRIVATE ${_sources})
endfunction()
