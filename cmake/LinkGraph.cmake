# Writes the link graph of the studio's own static libraries into the build tree, for
# the layering check (tools/layering): one entry per library with its folder, the
# libraries it links directly (aliases resolved) and its source files. Written once every
# folder has been added, at the end of the top-level CMakeLists.txt.

set(KALVOR_LINK_GRAPH_FILE "${CMAKE_BINARY_DIR}/kalvor-link-graph.txt")

# Beside it, the programs of the tree (tests, benchmarks, tools): each with the targets it
# depends on by add_dependencies and its source files, for the check that every program
# hosting the VST3 test plug-ins has them built first.
set(KALVOR_PROGRAMS_FILE "${CMAKE_BINARY_DIR}/kalvor-programs.txt")

function(kalvor_collect_targets directory out)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        kalvor_collect_targets("${subdirectory}" more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# A target's sources as its CMakeLists.txt lists them, before any were batched
# (cmake/UnityBuild.cmake).
function(kalvor_listed_sources target out)
    get_target_property(sources ${target} KALVOR_LISTED_SOURCES)
    if(NOT sources)
        get_target_property(sources ${target} SOURCES)
    endif()
    set(${out} "${sources}" PARENT_SCOPE)
endfunction()

function(kalvor_write_link_graph)
    kalvor_collect_targets("${CMAKE_SOURCE_DIR}" targets)
    set(text "")
    set(programs "")

    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(sourceDir ${target} SOURCE_DIR)
        file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${sourceDir}")

        if(type STREQUAL "EXECUTABLE" AND NOT folder MATCHES "^\\.\\.")
            string(APPEND programs "program ${target}\n")
            get_target_property(dependencies ${target} MANUALLY_ADDED_DEPENDENCIES)
            if(dependencies)
                foreach(dependency IN LISTS dependencies)
                    string(APPEND programs "depends ${dependency}\n")
                endforeach()
            endif()
            kalvor_listed_sources(${target} sources)
            foreach(source IN LISTS sources)
                get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${sourceDir}")
                string(APPEND programs "source ${path}\n")
            endforeach()
            string(APPEND programs "end\n")
        endif()

        # Only libraries of the layout's folders; JUCE's own library sits at the top.
        if(NOT type STREQUAL "STATIC_LIBRARY" OR folder STREQUAL "" OR folder MATCHES "^\\.\\.")
            continue()
        endif()

        string(APPEND text "library ${target}\nfolder ${folder}\n")

        get_target_property(items ${target} LINK_LIBRARIES)
        set(links "")
        foreach(item IN LISTS items)
            # A library linked whole or only at link time is still a link.
            if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
                set(item "${CMAKE_MATCH_1}")
            elseif(item MATCHES "^\\$<LINK_LIBRARY:[^,>]+,(.+)>$")
                string(REPLACE "," ";" item "${CMAKE_MATCH_1}")
            endif()
            list(APPEND links ${item})
        endforeach()

        foreach(link IN LISTS links)
            if(TARGET "${link}")
                get_target_property(aliased "${link}" ALIASED_TARGET)
                if(aliased)
                    set(link "${aliased}")
                endif()
            endif()
            string(APPEND text "link ${link}\n")
        endforeach()

        kalvor_listed_sources(${target} sources)
        foreach(source IN LISTS sources)
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${sourceDir}")
            string(APPEND text "source ${path}\n")
        endforeach()

        string(APPEND text "end\n")
    endforeach()

    file(WRITE "${KALVOR_LINK_GRAPH_FILE}" "${text}")
    file(WRITE "${KALVOR_PROGRAMS_FILE}" "${programs}")
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kalvor_write_link_graph)
