# Run by CPack on the staged tree: programs stripped and man pages compressed as Debian keeps
# them (as dh_strip and dh_compress would), the copyright file, the changelog (changelog.gz: the
# package is native, made where Kestrel is written) and the README, compressed as Debian keeps
# documentation, as is the user guide that cmake --install put there.
# gzip -n leaves out the time, so equal trees give equal packages.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})

function(gzip_file file)
  execute_process(COMMAND gzip -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(GLOB programs ${root}/bin/*)
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_KESTREL_STRIP} --strip-unneeded --remove-section=.comment
                          --remove-section=.note ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB man_pages ${root}/share/man/man1/*.1)
foreach(page ${man_pages})
  gzip_file(${page})
endforeach()

file(COPY ${CPACK_KESTREL_PACKAGING_DIR}/copyright ${CPACK_KESTREL_PACKAGING_DIR}/changelog
     ${CPACK_KESTREL_README} DESTINATION ${doc}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
gzip_file(${doc}/changelog)
gzip_file(${doc}/README.md)
gzip_file(${doc}/user-guide.md)
