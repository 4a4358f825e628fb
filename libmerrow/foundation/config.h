// Key/value settings files: "key = value" lines with "#" and ";"
// comments, values bare or quoted; keys and values of at most 127
// characters. Paths are handset paths (under the root folder).
#pragma once

extern "C" {

// Results of parse_config_data.
enum {
  eCFG_KeyValue = 0,
  eCFG_Comment = 1,
  eCFG_KeyOnly = 2,
  eCFG_NoEquals = 4,
  eCFG_NoValue = 5,
};

// Parses one line into key and value (128 bytes each, filled on 0).
int parse_config_data(const char* line, char* key, char* value);

// The value (128 bytes) of the first line whose key equals `key` within
// its first key_size - 2 characters; 0, or -1 (no file, no such line).
int mCFG_GetConf(const char* path, const char* key, char* value, int key_size);
int get_conf(const char* path, const char* key, char* value, int key_size);

// Rewrites every line of the key as "key=value\t\t# comment" (appending
// one when there is none) through "path.tmp"; the first rewrite ever keeps
// the old file as "path.backup". 0, or 1 (no file), 2 (no temporary file),
// 3 (a copied line), 4 (the new line), 5 (backup), 6 (rename).
int mCFG_SetConf(const char* path, const char* key, const char* value, const char* comment);
int set_conf(const char* path, const char* key, const char* value, const char* comment);

}  // extern "C"
