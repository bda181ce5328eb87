// The SMM communication-region table of the notebook's firmware: the
// memory that SMM accepts as communication buffers, listed for the drivers
// that talk to SMM handlers (the Setup driver takes its buffers from it).
// OVMF's SMM build has SMM Communication but publishes no such table, so
// the early part publishes one before the Setup driver starts:
//   entry 0  one free page (a caller never takes entry 0)
//   entry 1  one free page
//   entry 2  two free pages
//   entry 3  one free page
// each region its own pages of SMM_REGION_MEMORY_TYPE, every entry Type 7
// (free). A table already in the system table is left alone, and without
// SMM Communication there is nothing to list, so none is published.
#pragma once

#include "platform/SmmCommunication.h"
#include "platform/UefiSpec.h"

// The memory type of the regions. OVMF's SMM core (2022.11, SMM build)
// refuses a communication buffer in boot services data (Communicate
// answers EFI_ACCESS_DENIED) and accepts one in runtime services data, ACPI
// NVS or reserved memory (EFI_NOT_FOUND when no handler has the GUID);
// runtime services data is taken.
#define SMM_REGION_MEMORY_TYPE EfiRuntimeServicesData
#define SMM_REGION_TABLE_ENTRIES 4

enum SMM_REGIONS_OUTCOME : UINT32 {
  SmmRegionsPublished,     // a new table is in the system table
  SmmRegionsPresent,       // the platform already had one
  SmmRegionsNoSmm,         // no SMM Communication: none published
};

// Publishes the table when SMM Communication is present and no table is.
// On a failure nothing stays allocated and no table is installed.
EFI_STATUS PublishSmmRegionTable(EFI_SYSTEM_TABLE *SystemTable, SMM_REGIONS_OUTCOME *Outcome);

// The region table in the system table's configuration table, or NULL.
SMM_COMMUNICATION_REGION_TABLE *FindSmmRegionTableIn(EFI_SYSTEM_TABLE *SystemTable);
