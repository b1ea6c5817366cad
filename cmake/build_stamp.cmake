# zeq_tree_time(VAR DIR): the time of the newest change of the tree at DIR, in
# UTC and RFC 3339 form: the last commit's time, or the newest modification
# of a file that differs from it. The same tree always gives the same time,
# so configuring again rebuilds and relinks nothing. Outside a git checkout
# it is the newest modification of a source file.
function(zeq_tree_time var dir)
  set(git git -C ${dir} -c core.quotePath=false)
  execute_process(COMMAND ${git} log -1 --format=%ct OUTPUT_VARIABLE newest RESULT_VARIABLE failed
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(failed OR newest STREQUAL "")
    set(newest 0)
    file(GLOB_RECURSE changed ${dir}/CMakeLists.txt ${dir}/src/* ${dir}/migrations/*)
  else()
    execute_process(COMMAND ${git} diff --name-only HEAD OUTPUT_VARIABLE modified ERROR_QUIET)
    execute_process(COMMAND ${git} ls-files --others --exclude-standard OUTPUT_VARIABLE added ERROR_QUIET)
    string(STRIP "${modified}${added}" listed)
    string(REPLACE "\n" ";" changed "${listed}")
    list(TRANSFORM changed PREPEND ${dir}/)
  endif()
  foreach(path IN LISTS changed)
    # A removed file has no time; its removal shows in the version.
    file(TIMESTAMP ${path} mtime "%s" UTC)
    if(mtime AND mtime GREATER newest)
      set(newest ${mtime})
    endif()
  endforeach()
  # string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set. The variable
  # is put back as it was, or unset: an empty one would reach the
  # compilers of later checks, and clang refuses it.
  unset(saved_epoch)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${newest})
  string(TIMESTAMP formatted "%Y-%m-%dT%H:%M:%SZ" UTC)
  if(DEFINED saved_epoch)
    set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
  else()
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  set(${var} ${formatted} PARENT_SCOPE)
endfunction()
