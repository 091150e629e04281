/*
 * Dispatches a named command by finding its row in a static table, reading that row's arguments
 * from the payload, calling the operation and turning its result into a Reply. Each row is built
 * by command or written_command, which capture the answer form, the operation and the argument
 * descriptors in a lambda. with_arguments reads the arguments in order and hands the first failure
 * to reject. run_command is the only caller of a row's run and turns any exception into a
 * rejection that names the command. With a writer, a resolved body goes to the writer and the
 * returned body is empty, while rejections are always returned.
 */
#include "commands/invoke_handler.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "backups/alien_apply.h"
#include "backups/backup_store.h"
#include "commands/arguments.h"
#include "commands/thin_commands.h"
#include "conflicts/config_diff.h"
#include "conflicts/conflict_files.h"
#include "lib/json_forms.h"
#include "lib/settings.h"
#include "scanner/resources_dir.h"
#include "scanner/scan.h"
#include "zip_ops/analyze.h"
#include "zip_ops/download.h"

namespace kestravon {

namespace {

// The body must already be JSON text, because it is passed through unchanged.
Reply resolve(std::string body) { return Reply{.resolved = true, .body = std::move(body)}; }
// The message is quoted by json_string, so every rejection body is one JSON string.
Reply reject(const std::string& message) { return Reply{.resolved = false, .body = json_string(message)}; }

// How an operation's result becomes the reply.
struct AsRecord {
  // Partial ordering picks this overload over the plain Record one for any std::expected, so a
  // failed result is never serialized as if it were a record.
  template <class Record>
  Reply operator()(const std::expected<Record, std::string>& result) const {
    // The error text becomes the rejection, and a success value is serialized with
    // to_compact_json.
    return result ? resolve(to_compact_json(*result)) : reject(result.error());
  }
  // Used for operations that cannot fail, such as list_backups, which returns a BackupList
  // directly.
  template <class Record>
  Reply operator()(const Record& record) const {
    return resolve(to_compact_json(record));
  }
};
// Used for operations that build their own KeyedObject; write_compact turns it into the reply
// text.
struct AsKeyed {
  Reply operator()(const std::expected<KeyedObject, std::string>& result) const {
    return result ? resolve(write_compact(*result)) : reject(result.error());
  }
};
// A reply already written as compact JSON.
struct AsCompact {
  // The result is taken by value so that the finished text can be moved into the body without a
  // copy.
  Reply operator()(std::expected<std::string, std::string> result) const {
    return result ? resolve(std::move(*result)) : reject(result.error());
  }
};
// The success text is quoted into a JSON string literal, not passed through as raw JSON.
struct AsText {
  Reply operator()(const std::expected<std::string, std::string>& result) const {
    return result ? resolve(json_string(*result)) : reject(result.error());
  }
};
// A void success answers the JSON literal null.
struct AsNull {
  Reply operator()(const std::expected<void, std::string>& result) const {
    return result ? resolve("null") : reject(result.error());
  }
};
// A count is answered as a bare decimal number; for example, 3 becomes the body "3".
struct AsNumber {
  Reply operator()(std::uint32_t number) const { return resolve(std::to_string(number)); }
};

struct Command {
  std::string_view name;
  // writer: where a resolved reply's body goes, or null to return it.
  std::function<Reply(const ArgumentSource&, ReplyWriter* writer)> run;
};

// One row of the table: the command's name, how its result is answered, the
// operation, and its arguments in the order the operation takes them (which is
// also the order they are read in; the first that fails is the answer).
template <class Answer, class Operation, class... Args>
Command command(std::string_view name, Answer answer, Operation operation, Args... args) {
  // Everything is captured by value because the lambda outlives this call inside the static table.
  return Command{name, [=](const ArgumentSource& source, ReplyWriter* writer) {
                   // If any argument read fails, its message goes to reject and the operation is
                   // not called.
                   Reply reply = with_arguments(
                       source, [&](const auto&... values) { return answer(operation(values...)); }, reject, args...);
                   // Only a resolved body goes to the writer; a rejection stays in the returned
                   // Reply.
                   if (writer != nullptr && reply.resolved) {
                     writer->write(reply.body);
                     // The body is cleared so the caller does not send it twice; this is the empty
                     // body the header promises.
                     reply.body.clear();
                   }
                   return reply;
                 }};
}

// A row for a command whose reply is compact JSON it writes itself: returned
// whole by to_body, or handed to the writer as it goes by to_writer (which
// takes the arguments and then the writer).
template <class ToBody, class ToWriter, class... Args>
Command written_command(std::string_view name, ToBody to_body, ToWriter to_writer, Args... args) {
  // Unlike command, this form has no Answer object, because the operation produces the compact
  // text itself.
  return Command{name, [=](const ArgumentSource& source, ReplyWriter* writer) {
                   return with_arguments(
                       source,
                       [&](const auto&... values) {
                         // Without a writer, to_body builds the whole text and AsCompact resolves
                         // with it or rejects with its error.
                         if (writer == nullptr) return AsCompact{}(to_body(values...));
                         // The writer is passed after the read arguments, matching to_writer's
                         // parameter order.
                         const std::expected<void, std::string> written = to_writer(values..., *writer);
                         // The text has already gone to the writer, so success carries an empty
                         // body.
                         return written ? resolve(std::string()) : reject(written.error());
                       },
                       reject, args...);
                 }};
}

// The function-local static is built once, on the first call, with thread-safe initialization;
// there are 19 rows, and a row's name is its command's public name.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      command("get_config", AsRecord{}, load_config),
      command("save_config", AsNull{}, write_config, Config{"cfg"}),
      command("validate_server_directory", AsText{}, resolve_resources_dir, Text{"path"}),
      command("scan_resources", AsRecord{}, scan_server, Text{"serverPath"}),
      command("analyze_zip", AsRecord{}, analyze_zip, Text{"zipPath"}),
      command(
          "create_backup", AsRecord{},
          [](const std::string& path, const std::string& slug, const std::string& reason) {
            return backup_script_folder(path, slug, reason);
          },
          Text{"scriptPath"}, Text{"scriptSlug"}, Text{"reason"}),
      command("restore_backup", AsRecord{}, restore_backup, Text{"backupId"}),
      command("list_backups", AsRecord{}, list_backups, OptionalText{"scriptSlug"}),
      command("delete_backup", AsNull{}, delete_backup, Text{"backupId"}),
      command("download_update", AsRecord{}, download_update, Text{"scriptSlug"}, OptionalText{"version"}),
      command("cleanup_downloads", AsNumber{}, [] { return cleanup_downloads(); }),
      command("plan_update", AsRecord{}, plan_update, Text{"serverPath"}, Text{"zipPath"}, AnyValue{"manifest"}),
      command("apply_update", AsRecord{}, apply_update, Text{"serverPath"}, Text{"zipPath"}, AnyValue{"manifest"}),
      command("alien_analyze", AsRecord{}, alien_analyze, Text{"serverPath"}, Text{"zipPath"}, Text{"scriptSlug"}),
      command("alien_apply", AsKeyed{}, alien_apply, Text{"serverPath"}, Text{"zipPath"}, Texts{"selectedFiles"},
              TextMap{"mergedConfigs"}, Texts{"resourceFolders"}),
      written_command("read_config_diff", read_config_diff_compact, write_config_diff, Text{"serverPath"},
                      Text{"zipPath"}, Text{"filePath"}),
      command("write_merged_config", AsText{}, write_merged_config, Text{"serverPath"}, Text{"scriptSlug"},
              Text{"filePath"}, Text{"mergedContent"}),
      command("scan_conflicts", AsKeyed{}, scan_conflicts, Text{"serverPath"}),
      command("resolve_conflict", AsText{}, resolve_conflict, Text{"originalPath"}, Text{"newPath"}, Text{"action"},
              OptionalText{"mergedContent"}),
  };
  return table;
}

// This is a linear scan with byte-for-byte name comparison, and the first row that matches is the
// one that runs.
std::optional<Reply> run_command(std::string_view command, const Payload& payload, ReplyWriter* writer) {
  for (const Command& c : commands()) {
    if (c.name != command) continue;
    // The core lets no exception escape; one that slips out of an operation
    // (allocation, a library's throw) becomes that call's failure.
    try {
      return c.run(ArgumentSource(c.name, payload), writer);
    } catch (const std::bad_alloc&) {
      return reject(out_of_memory(c.name));
    } catch (const std::exception& e) {
      // For example, a throw from scan_conflicts answers "Command scan_conflicts failed: "
      // followed by the exception's text.
      return reject("Command " + std::string(c.name) + " failed: " + e.what());
    } catch (...) {
      return reject("Command " + std::string(c.name) + " failed");
    }
  }
  // No row matched, so the shell answers with command_not_found.
  return std::nullopt;
}

}  // namespace

std::optional<Reply> invoke_handler(std::string_view command, const Payload& payload) {
  return run_command(command, payload, nullptr);
}

std::optional<Reply> invoke_handler(std::string_view command, const Payload& payload, ReplyWriter& writer) {
  return run_command(command, payload, &writer);
}

// For example, "get_config" gives "Command get_config failed: Cannot allocate memory".
std::string out_of_memory(std::string_view command) {
  return "Command " + std::string(command) + " failed: Cannot allocate memory";
}

// For example, "foo" gives "Command foo not found".
std::string command_not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace kestravon
