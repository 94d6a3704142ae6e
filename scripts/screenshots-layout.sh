# Where scripts/screenshots.sh clicks, in the main window's coordinates (the pages lie at (14, 76)
# inside it; the numbers follow the layouts of the home page, the criteria page and the results
# page).
HOME_IDSCAN_X=290;   HOME_IDSCAN_Y=236    # home page, "ID Scan" (176, 140, 200 x 40 in the page)
PAGE_ADD_X=224;      PAGE_ADD_Y=472       # criteria page, "Add new" (150, 380, 120 x 32)
PAGE_SCAN_X=656;     PAGE_SCAN_Y=471      # criteria page, "Scan" (563, 380, 157 x 31)
RESULT_ROW1_X=134;   RESULT_ROW1_Y=217    # results list, first row
RESULT_SHRED_X=674;  RESULT_SHRED_Y=476   # results page, "Shred" (600, 384, 120 x 32)
RESULT_IGNORE_X=544; RESULT_IGNORE_Y=476   # results page, "Ignore" (470, 384, 120 x 32)
TITLE_SETTINGS_X=650; TITLE_SETTINGS_Y=19  # title strip, the settings cog (641, 10, 18 x 18)
# The secure storage (with --secure-storage): the hub's tiles and the feature pages.
TILE_VAULT_X=654;     TILE_VAULT_Y=277     # hub start view, "Vault" (580, 167, 120 x 32 in the page)
TILE_PASSWORDS_X=654; TILE_PASSWORDS_Y=367 # "Passwords" (580, 257)
TILE_NOTES_X=654;     TILE_NOTES_Y=457     # "Notes" (580, 347)
FEATURE_CLOSE_X=94;   FEATURE_CLOSE_Y=476  # vault, passwords and notes pages, "Close" (20, 384, 120 x 32)
FEATURE_ADD_X=224;    FEATURE_ADD_Y=476    # "Add ..." (150, 384)
FEATURE_DELETE_X=674; FEATURE_DELETE_Y=476 # "Delete" (600, 384)
FEATURE_ROW1_X=114;   FEATURE_ROW1_Y=172   # first row of the list (the list at (20, 60))
