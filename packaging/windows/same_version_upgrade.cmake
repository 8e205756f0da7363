# Lets an installer replace an installed one of the same version (the tool's package over the
# demo's, or a rebuild), as a newer version does: wixl's major upgrade leaves the version
# itself out, and knows no switch for it.
#   cmake -DMSI=<package> -DMSIINFO=<msiinfo> -DMSIBUILD=<msibuild> -DWORK=<folder> -P ...
execute_process(COMMAND "${MSIINFO}" export "${MSI}" Upgrade OUTPUT_VARIABLE table
                COMMAND_ERROR_IS_FATAL ANY)
# 1 (migrate features) plus 0x200 (include the maximum version).
string(REGEX REPLACE "\t1\t\tWIX_UPGRADE_DETECTED" "\t513\t\tWIX_UPGRADE_DETECTED" changed
       "${table}")
if(changed STREQUAL table)
  message(FATAL_ERROR "${MSI}: no upgrade row of wixl's major upgrade to change")
endif()
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/Upgrade.idt" "${changed}")
execute_process(COMMAND "${MSIBUILD}" "${MSI}" -i "${WORK}/Upgrade.idt" COMMAND_ERROR_IS_FATAL ANY)
