# Payload.cmake -- the installer's payload: the one list of what the archive carries, used by the
# Qt and the Win32 build alike.
#
# ks_add_payload(MAKE_PAYLOAD <command> APPLICATION <file> DEPENDS <targets or files>...)
# writes, below ${CMAKE_CURRENT_BINARY_DIR}/payload, the nested archives made from
# resources/payload and then DataPack.zip with the eight top-level entries (APPLICATION as
# "Ferrovan.exe"). It sets KS_PAYLOAD_DIR (that folder) and KS_PAYLOAD_ARCHIVE (DataPack.zip)
# in the caller's scope, and KS_PAYLOAD_FONT in the cache: the font file carried as the barcode
# font.

find_file(KS_PAYLOAD_FONT DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT KS_PAYLOAD_FONT)
  message(FATAL_ERROR "DejaVuSans.ttf (Debian package fonts-dejavu-core) is needed for the installer's payload")
endif()

function(ks_add_payload)
  cmake_parse_arguments(P "" "MAKE_PAYLOAD;APPLICATION" "DEPENDS" ${ARGN})
  set(src ${PROJECT_SOURCE_DIR}/resources/payload)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/payload)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${src}/*)
  # The nested archives, each made from the folder of its name.
  set(nested Kezikonyv_elemei Adatlap PyLib Torzs)
  set(zip_commands)
  set(nested_zips)
  set(nested_entries)
  foreach(n ${nested})
    list(APPEND zip_commands COMMAND ${P_MAKE_PAYLOAD} zip ${out}/${n}.zip ${src}/${n})
    list(APPEND nested_zips ${out}/${n}.zip)
    list(APPEND nested_entries ${n}.zip=${out}/${n}.zip)
  endforeach()
  add_custom_command(
    OUTPUT ${out}/DataPack.zip ${nested_zips}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    ${zip_commands}
    COMMAND ${P_MAKE_PAYLOAD} pack ${out}/DataPack.zip
            Ferrovan.exe=${P_APPLICATION}
            ${nested_entries}
            IDAutomationHC39M_Free.ttf=${KS_PAYLOAD_FONT}
            Olvass_el.html=${src}/Olvass_el.html
            Licenc.html=${src}/Licenc.html
    DEPENDS ${P_DEPENDS} ${inputs} ${KS_PAYLOAD_FONT}
    COMMENT "Writing the installer payload"
    VERBATIM)
  add_custom_target(ferrovan-payload DEPENDS ${out}/DataPack.zip)
  set(KS_PAYLOAD_DIR ${out} PARENT_SCOPE)
  set(KS_PAYLOAD_ARCHIVE ${out}/DataPack.zip PARENT_SCOPE)
endfunction()
