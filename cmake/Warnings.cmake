# halvora_options carries the warning and sanitizer flags. Our executables (tests, benchmarks,
# fuzz targets, the demo) link it directly and our libraries privately (halvora_use_options), so
# that none of it reaches an application's compile line.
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

# Links halvora_options into each of our static libraries privately, so that its compile flags
# stay on our own compile lines. A static library's private links still show in its link
# interface, for the link only; $<BUILD_INTERFACE> keeps that out of the installed package.
# Our executables link halvora_options themselves, so the sanitizer flags reach every object
# and every final link of ours.
function(halvora_use_options)
    foreach(target IN LISTS ARGN)
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:halvora_options>)
        endif()
    endforeach()
endfunction()
