# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE): the
# time stamps inside the package come from SOURCE_DATE_EPOCH; when it is not
# set, from the last commit of the sources' own git checkout, else from the
# date of the changelog's latest entry.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(dorvenk_epoch "${CPACK_DORVENK_FALLBACK_EPOCH}")
  execute_process(COMMAND git -C "${CPACK_DORVENK_SOURCE_DIR}" rev-parse --show-toplevel
    OUTPUT_VARIABLE dorvenk_top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE dorvenk_not_git ERROR_QUIET)
  if(NOT dorvenk_not_git)
    file(REAL_PATH "${dorvenk_top}" dorvenk_top)
    file(REAL_PATH "${CPACK_DORVENK_SOURCE_DIR}" dorvenk_source)
    if(dorvenk_top STREQUAL dorvenk_source)
      execute_process(COMMAND git -C "${CPACK_DORVENK_SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE dorvenk_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE dorvenk_git_failed ERROR_QUIET)
      if(NOT dorvenk_git_failed AND dorvenk_commit_time MATCHES "^[0-9]+$")
        set(dorvenk_epoch "${dorvenk_commit_time}")
      endif()
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${dorvenk_epoch}")
endif()
