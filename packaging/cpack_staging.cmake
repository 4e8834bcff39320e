# Run by cpack once the files to be packaged are staged, before the package
# is made (CPACK_PRE_BUILD_SCRIPTS): every folder in the staging tree gets
# rwxr-xr-x, whatever the umask of the shell that ran cpack, so that the
# package is the same bytes from every shell.
file(GLOB_RECURSE dorvenk_staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(entry IN LISTS dorvenk_staged)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
