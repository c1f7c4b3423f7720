# Renders a test card twice, through the driver's hosted build and through its real-mode
# image in the processor emulator, and requires the two PNGs to be the same bytes.
set(hosted ${OUTPUT}_hosted.png)
set(image ${OUTPUT}_image.png)
file(REMOVE ${hosted} ${image})
execute_process(COMMAND ${DRVSHOW} ${DRIVER} ${SCRIPT} ${hosted} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "drvshow (hosted) failed with ${status}")
endif()
execute_process(COMMAND ${DRVSHOW} --image ${IMAGE} ${DRIVER} ${SCRIPT} ${image}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "drvshow --image ${IMAGE} failed with ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${hosted} ${image}
                RESULT_VARIABLE different)
if(NOT different EQUAL 0)
  message(FATAL_ERROR "the image's PNG ${image} differs from the hosted ${hosted}")
endif()
file(SIZE ${image} bytes)
message(STATUS "${DRIVER}: image and hosted build drew the same ${bytes}-byte PNG")
