# Warnings stay PRIVATE to our own targets: nothing leaks into a consumer's build.
function(tarn_ui_set_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
  if(TARN_UI_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
