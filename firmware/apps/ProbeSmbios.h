// What the probe reports of the SMBIOS table that the firmware publishes
// and of what the Setup driver made of it, for a host test that boots the
// emulated notebook on the same table (ovmf/check_smbios.py):
//
//   SMBIOS-ENTRY <2|3> <hex>        an entry point of the EFI configuration
//                                   table (SMBIOS 2.x, SMBIOS 3.0 GUID),
//                                   its bytes as its length field gives
//   SMBIOS-TABLE <2|3> <part>       the structure table it points to, up to
//                                   and with the end-of-table record (type
//                                   127), in hex parts of 64 digits
//   SMBIOS-CPU <eax> <ebx> <ecx> <edx> <msr>
//                                   CPUID leaf 1 and the microcode
//                                   signature register (0x8B) as it stands
//   SMBIOS-VAR <name> <GUID> <attributes> <size> <hex> | ... NONE
//                                   the start-up flag variables and the
//                                   variables the information refresh reads
//                                   or writes
//   SYSINFO <item id> <hex> | SYSINFO <item id> NONE
//                                   the en-US text of every information
//                                   item that LookupSetupString places
//                                   (0x00 to 0x79), its UCS-2 characters
//                                   as four hex digits each (the console
//                                   can't show every character); NONE when
//                                   it places it but its string can't be
//                                   read
//   PLATFORM-PROTOCOL <key> YES EARLY|YES LATE|NO
//                                   whether the firmware has the platform
//                                   protocol that the emulated notebook's
//                                   profile names by <key> ([protocols]),
//                                   and whether its handle was made before
//                                   the Setup driver's handle of
//                                   SetupFormSetHandleProtocol (EARLY: the
//                                   driver's start could find it) or after;
//                                   last the key hii-database, the
//                                   firmware's own HII Database, which
//                                   shows that the order holds (EARLY)
//   SMBIOS-FAIL <what>              when no entry point or table is found
#pragma once

#include "platform/UefiSpec.h"

void ProbeSmbios(EFI_SYSTEM_TABLE *SystemTable);
