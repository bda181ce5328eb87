# The default emulated notebook: a 14-inch business notebook with two
# SO-DIMM slots, one battery, an embedded LAN controller, a TPM and a
# clear-password jumper on the system board. setupsim boots it unless
# --platform names another profile; emulator/profile/README.md describes the format.

[protocols]
platform-info-block = yes
security-state = yes
question-handler-registry = yes
smm-communication = yes
password-service = yes
password-dialog = yes
password-presence-notify = yes
audio-alert = yes
setup-popup = yes

[platform-info]
# The 32-byte platform information block. The driver copies it into
# PlatformSupport; where a form reads a byte, the comment says what for.
block = 01 00 01 00 01 00   # 0-5: platform capabilities (PlatformSupport 8, 9, 11, 12, 14, 15)
        01                  # 6: primary battery present (PlatformSupport 0)
        00                  # 7: no secondary battery (PlatformSupport 1)
        01                  # 8: management engine firmware (PlatformSupport 7)
        01                  # 9: embedded controller, not a Super I/O (PlatformSupport 16)
        01                  # 10: storage controller can do RAID (PlatformSupport 17)
        00 00 00 00 00 00   # 11-16: no serial ports A-D, no parallel ports A-B (PlatformSupport 18-23)
        01                  # 17: TPM fitted (PlatformSupport 24)
        01                  # 18: the TPM may be hidden (PlatformSupport 25)
        00                  # 19: no second integrated MAC address (PlatformSupport 26)
        00 00 00            # 20-22: PlatformSupport 28-30
        01                  # 23: embedded LAN controller (PlatformSupport 31)
        00                  # 24: USB storage boot not locked out (PlatformSupport 32, at the end of DXE)
        00 00 00            # 25-27: PlatformSupport 33-35
        00                  # 28: not used
        00                  # 29: PlatformSupport 36
        01                  # 30: CD-ROM boot offered (PlatformSupport 37)
        01                  # 31: panel type and serial number known (PlatformSupport 38)

[security]
state = 0

[passwords]
writable = yes
# The cost of the Argon2id password hashes: low, for quick tests.
hash-passes = 1
hash-memory-kib = 64

[smm]
clear-password-jumper = yes
jumper-removed = no
# Pages of the communication regions, entry 0 first.
regions = 1 1 2 1

[cmos]
# The checksummed area 0x10-0x5D holds four set bytes; 0x5E/0x5F is their
# 16-bit sum, high byte first: 0x5A + 0xA5 + 0x01 = 0x0100.
0x10 = 5A A5 00 01
0x5E = 01 00
# No option-ROM or fast-boot notes yet.
0x6B = 00 00 00 00

[clock]
time = host

[cpu]
# Family 6, model 0x8E, stepping 0xC; EAX EBX ECX EDX.
cpuid-1 = 0x000806EC 0x00100800 0x7FFAFBBF 0xBFEBFBFF
microcode = 0xF4

# Variables the notebook's other firmware has written before Setup starts.

[variable PlatformLang]
guid = global
attributes = NV+BS+RT
ascii = "en-US"

[variable KQ_IsTextModeUefiDriver]
guid = setup
attributes = BS+RT
bytes = 00

[variable HddOptions]
guid = setup
attributes = NV+BS+RT
bytes = 01 00   # AHCI

[variable FactoryConfig]
guid = factory
attributes = NV+BS+RT
ucs2 = "3K3Q6a7B7H7M7R7W7maBapaqasatb7bhbrcbdUdpdqfPhKhWjhk8nAnRnTqaqj.98"
size = 500

[variable FactoryConfigFlags]
guid = factory
attributes = NV+BS+RT
size = 26

[variable BuildId]
guid = factory
attributes = NV+BS+RT
ucs2 = "19WWR1AT6ae#SABA#DABA"
size = 112

[variable KQ_MUD]
# The serial number is the record's first field.
guid = factory
attributes = NV+BS+RT
ucs2 = "5CG9384K2W"
size = 390

[graphics]
# The 14-inch panel's modes; the console starts in Setup's 1024x768.
modes = 1920x1080 1280x800 1024x768 800x600
start-mode = 2

[diagnostics]
# The diagnostics application in the firmware volume.
application = present

[exit-action]
# "Save Changes and Exit" and "3rd Party Option ROM Management" restart.
save-and-exit-restarts = yes
option-rom-management-restarts = yes

[local-media-update]
status = EFI_SUCCESS

[smbios]
# Firmware, system, board, chassis, processor and caches, the two SO-DIMM
# slots and the battery.
include notebook-smbios.txt

[variable KQ_SecurityOptions]
guid = setup
attributes = NV+BS+RT
bytes = 08 00         # 0-1: passwords of at least 8 characters
        00 00 00 00   # 2-5: no symbol, number, upper or lower case character required
        00            # 6: spaces not allowed
        00 00 00 00   # 7-10
        01            # 11: the clear-password jumper is honoured
        00 00 00 00   # 12-15: no administrator prompt on F9, F11, F12 or capsule update

# What the notebook's other components write once the Setup driver has
# started and before Setup opens (at = setup): the flags the forms read to
# decide what may be changed and what the machine has. The driver writes
# SetupMiscMemFlags as five zeros at its start; these land after it.

[variable SetupMiscMemFlags]
guid = setup
attributes = BS+RT
at = setup
bytes = 01        # 0: settings may be changed
        00 00     # 1, 2: no administrator password, no power-on password
        00        # 3: no fingerprint reader to reset
        00        # 4: Fast Boot may be changed

[variable KQ_UsbTypeCCount]
guid = setup
attributes = NV+BS+RT
at = setup
bytes = 01        # one USB Type-C controller

[variable KQ_UsbTypeCController]
guid = setup
attributes = NV+BS+RT
at = setup
bytes = 01 00     # 0: the controller is there; 1: firmware update off

[variable ExUsbPortImplementation]
guid = setup
attributes = NV+BS+RT
at = setup
bytes = 02        # 0: the USB ports can be switched off together
        00 00     # 1, 2: no front ports
        00 00     # 3, 4: no rear ports
        02 02     # 5, 6: two left ports, each switched on its own
        02 01     # 7, 8: one right port
        00 00     # 9, 10: no top ports
        00 00     # 11, 12: no bottom ports
        01        # 13: docking USB ports under both sides
        00        # 14: no USB option port
        01        # 15: legacy port charging with a battery threshold
        00 00 01 00 00 00   # 16-21: Type-C downstream charging on the left side
        00        # 22: side-named charging prompts
        00 00 00 00 00 00 00   # 23-29: not read by the forms

[variable ExUsbPortConfig]
guid = setup
attributes = NV+BS+RT
at = setup
# The notebook's first settings of its ports (kept once saved): every port
# the layout above has switched on.
bytes = 01                               # 0: USB ports
        00 00 00 00 00 00 00 00 00 00 00 # 1-11: no front ports
        00 00 00 00 00 00 00 00 00 00 00 # 12-22: no rear ports
        01 01 01 00 00 00 00 00 00 00 00 # 23-33: left ports, ports 1 and 2
        01 01 00 00 00 00 00 00 00 00 00 # 34-44: right ports, port 1
        00 00 00 00 00 00 00 00 00 00 00 # 45-55: no top ports
        00 00 00 00 00 00 00 00 00 00 00 # 56-66: no bottom ports
        01                               # 67: docking USB ports
        00                               # 68: no option port
        01 0A 00                         # 69-71: legacy charging, below 10 % battery
        00 00 01 00 00 00                # 72-77: Type-C downstream charging on the left
        00 00 00 00 00 00 00 00          # 78-85: not read by the forms

[variable KQ_AudioAlert]
guid = setup
attributes = NV+BS+RT
at = setup
bytes = 01 01     # 0: audio alerts during boot on; 1: the notebook offers them

[variable SystemAudioInfo]
guid = setup
attributes = NV+BS+RT
at = setup
bytes = 00 00 00 00   # audio device, microphone, speakers, headphones: all fitted

[variable SmartSoundSupport]
guid = setup
attributes = NV+BS+RT
at = setup
bytes = 01

[variable KQ_MbrSaveRestore]
guid = setup
attributes = NV+BS+RT
at = setup
bytes = 00 00     # the system drive has no master boot record

[variable KQ_GptSaveRestore]
guid = setup
attributes = NV+BS+RT
at = setup
bytes = 00 01     # 1: the system drive has a GUID partition table
