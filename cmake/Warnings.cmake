# halvora_options carries the warning and sanitizer flags; every target of ours links it.
add_library(halvora_options INTERFACE)
target_compile_options(halvora_options INTERFACE -Wall -Wextra -Wpedantic)

if(HALVORA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "HALVORA_FUZZ needs clang (libFuzzer); configure with CMAKE_CXX_COMPILER=clang++-14")
    endif()
    if(NOT HALVORA_SANITIZE STREQUAL "")
        message(FATAL_ERROR "HALVORA_FUZZ brings its own sanitizers; leave HALVORA_SANITIZE empty")
    endif()
    # Coverage for the fuzzer in every library of ours; ASan and UBSan turn faults into findings.
    set(_san -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_compile_options(halvora_options INTERFACE ${_san})
    target_link_options(halvora_options INTERFACE -fsanitize=address,undefined)
elseif(HALVORA_SANITIZE STREQUAL "address")
    set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_compile_options(halvora_options INTERFACE ${_san})
    target_link_options(halvora_options INTERFACE ${_san})
elseif(HALVORA_SANITIZE STREQUAL "thread")
    # Asio's headers warn that ThreadSanitizer does not see std::atomic_thread_fence.
    target_compile_options(halvora_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
    target_link_options(halvora_options INTERFACE -fsanitize=thread)
elseif(NOT HALVORA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "HALVORA_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Adds a static library for one area of the library.
function(halvora_area name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC halvora_options)
endfunction()
