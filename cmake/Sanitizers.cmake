# The sanitizer build: AddressSanitizer and UndefinedBehaviorSanitizer on every target, and
# any report fails the run.
if(ENABLE_SANITIZERS)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
