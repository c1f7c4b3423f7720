# Renders a test card with drvshow and checks that a PNG of the driver's
# screen size came out: the signature, and the width and height of IHDR.
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${DRVSHOW} ${DRIVER} ${SCRIPT} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "drvshow failed with ${status}")
endif()
if(NOT EXISTS ${OUTPUT})
  message(FATAL_ERROR "no PNG written")
endif()
file(READ ${OUTPUT} header LIMIT 24 HEX)
if(DRIVER STREQUAL "drvv7" OR DRIVER STREQUAL "drv8514")
  set(size "0000040000000300") # 1024 x 768
else()
  set(size "000002800000015e") # 640 x 350
endif()
if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452${size}$")
  message(FATAL_ERROR "not a ${DRIVER}-sized PNG: ${header}")
endif()
