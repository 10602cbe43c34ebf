# The sources of one folder of src/, its subfolders included: the one rule by which a folder
# becomes a library, in the plug-in's build and in the preset fuzzer's clang build alike.
function(krob_folder_sources out folder)
    set(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src)
    if(NOT IS_DIRECTORY ${root}/${folder})
        message(FATAL_ERROR "src/${folder} does not exist")
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${root}/${folder}/*.cpp)
    set(${out} ${sources} PARENT_SCOPE)
endfunction()
