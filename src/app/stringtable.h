#pragma once

#include <QString>

/// Every text the user sees, by its id in res/strings.tsv.
enum class StringId : int
{
    IDS_ABOUTBOX = 101,
    IDS_FILE_FILTER = 102,
    IDS_FILE_EXT = 103,
    IDS_COL_NAME = 104,
    IDS_COL_MAC = 105,
    IDS_COL_SN = 106,
    IDS_BAD_SN = 107,
    IDS_BAD_MAC = 109,
    IDS_COMPANY_KEY = 110,
    IDS_SN_TIP = 132,
    IDS_DUPLICATE_NAME = 1017,
    IDS_WAKE_FAILED = 1021,
    IDS_WAKE_SENT = 1022,
    IDS_REPLY_SUCCESS = 1023,
    IDS_REPLY_ERROR = 1024,
    IDS_TEXT_TOO_LONG = 2001,
    IDS_NAME_HAS_COMMA = 2002,
    IDS_SN_HAS_COMMA = 2003,
    IDS_EXPORT_FAILED = 2004,
    IDS_SAVE_LIST_FAILED = 2005,
    TXT_MAIN_CAPTION = 3001,
    TXT_MAIN_POWER_ON = 3002,
    TXT_MAIN_CANCEL = 3003,
    TXT_MAIN_COMPUTERS = 3004,
    TXT_MAIN_EDIT_LIST = 3005,
    TXT_MAIN_LEARN_MORE = 3006,
    TXT_ABOUT_CAPTION = 3011,
    TXT_ABOUT_TEXT = 3012,
    TXT_ABOUT_OK = 3013,
    TXT_LIST_CAPTION = 3021,
    TXT_LIST_OK = 3022,
    TXT_LIST_CANCEL = 3023,
    TXT_LIST_COMPUTERS = 3024,
    TXT_LIST_DELETE = 3025,
    TXT_LIST_ADD = 3026,
    TXT_LIST_IMPORT = 3027,
    TXT_LIST_EXPORT = 3028,
    TXT_LIST_EDIT = 3029,
    TXT_ENTRY_CAPTION = 3031,
    TXT_ENTRY_OK = 3032,
    TXT_ENTRY_CANCEL = 3033,
    TXT_ENTRY_NAME = 3034,
    TXT_ENTRY_SN = 3035,
    TXT_ENTRY_MAC = 3036,
};

/// The text of a string id; an empty text when the table lacks it.
QString LoadString(StringId id);

/// Every id the program uses, so that a test can check the table has them all.
const QList<StringId>& AllStringIds();
