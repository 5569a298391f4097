/*
 * Parses JSON text through nlohmann's SAX interface into a JsonNode tree that keeps repeated
 * object members. Each container start pushes a frame onto a stack. Each scalar, and each
 * container end, attaches the finished node to the frame on top, or makes it the root when the
 * stack is empty. A key event parks the member name until the next value or container takes it.
 * Parse errors and the nesting limit record a message that parse_json_document returns.
 */
#include "json_document.h"

#include <exception>

#include "core/arg_reader.h"

namespace orlix {
namespace {

// With 128 containers open, the next container start is refused, so the tree is at most this deep.
constexpr std::size_t kMaxNesting = 128;

// Builds JsonNode trees from nlohmann's SAX events.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return put(nullptr); }
    bool boolean(bool value) override { return put(value); }
    bool number_integer(number_integer_t value) override { return put(value); }
    bool number_unsigned(number_unsigned_t value) override { return put(value); }
    bool number_float(number_float_t value, const string_t&) override { return put(value); }
    bool string(string_t& value) override { return put(std::move(value)); }
    bool binary(binary_t&) override { return false; }  // never produced by the text parser

    bool start_object(std::size_t) override { return open(JsonNode::Kind::Object); }
    bool key(string_t& name) override {
        // The name is held until the next value or container takes it; under an array parent it is
        // moved out and left unused.
        pending_key_ = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JsonNode::Kind::Array); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) override {
        error_ = failure.what();
        return false;
    }

    const std::string& error() const { return error_; }
    JsonNode take_root() { return std::move(root_); }

private:
    struct Frame {
        JsonNode node;
        std::string key;  // the member name under which the node goes into its parent
    };

    // Every scalar event goes through put, storing nlohmann's value as is in the node's scalar.
    bool put(nlohmann::json value) {
        JsonNode node;
        node.scalar = std::move(value);
        attach(std::move(node), std::move(pending_key_));
        return true;
    }
    bool open(JsonNode::Kind kind) {
        // The platform's answer is outside input: a value nested without end
        // must not exhaust the stack when the tree is taken apart.
        if (stack_.size() >= kMaxNesting) {
            error_ = "recursion limit exceeded";
            return false;
        }
        Frame frame;
        frame.node.kind = kind;
        frame.key = std::move(pending_key_);
        stack_.push_back(std::move(frame));
        return true;
    }
    bool close() {
        // The frame's saved key, not pending_key_, names the container in its parent, because the
        // members read since then have overwritten pending_key_.
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        attach(std::move(frame.node), std::move(frame.key));
        return true;
    }
    void attach(JsonNode node, std::string key) {
        if (stack_.empty()) {
            root_ = std::move(node);
            return;
        }
        JsonNode& parent = stack_.back().node;
        // Members are appended in text order with repeated names kept; an array parent ignores the
        // key.
        if (parent.kind == JsonNode::Kind::Object) parent.members.emplace_back(std::move(key), std::move(node));
        else parent.items.push_back(std::move(node));
    }

    std::vector<Frame> stack_;
    std::string pending_key_;
    JsonNode root_;
    std::string error_;
};

}  // namespace

Result<JsonNode> parse_json_document(std::string_view text) {
    TreeBuilder builder;
    bool parsed = false;
    try {
        // Strict: text after the value other than white space is an error.
        parsed = nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& failure) {
        // An exception from the parser becomes an error carrying its message instead of escaping
        // the call.
        return Error{failure.what()};
    }
    // A false return with no recorded message, as from binary, gets the generic text.
    if (!parsed) return Error{builder.error().empty() ? std::string("invalid JSON document") : builder.error()};
    return builder.take_root();
}

std::string describe_json_node(const JsonNode& node) {
    switch (node.kind) {
    case JsonNode::Kind::Array: return "sequence";
    case JsonNode::Kind::Object: return "map";
    case JsonNode::Kind::Scalar: break;
    }
    // Scalars are named through describe_json_value, so they read the same way as the arg reader's
    // values.
    return describe_json_value(node.scalar);
}

}  // namespace orlix
