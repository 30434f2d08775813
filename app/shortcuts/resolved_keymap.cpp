#include "app/shortcuts/resolved_keymap.h"

#include <list>
#include <set>

#include "app/shortcuts/keymap_format_error.h"

namespace corvane {

struct ResolvedKeymap::Node {
  std::unordered_map<KeyStroke, std::unique_ptr<Node>, KeyStrokeHash> children;
  std::optional<std::string> command;
  bool outsideTerminal = false;
};

namespace {

using C = KeymapContext;

// Text -> binding, keeping insertion order; a replaced text keeps its place.
class OrderedBindings {
 public:
  void set(const std::string& text, const KeyBinding& b) {
    if (auto it = index_.find(text); it != index_.end()) {
      it->second->second = b;
      return;
    }
    order_.emplace_back(text, b);
    index_[text] = std::prev(order_.end());
  }
  const KeyBinding* get(const std::string& text) const {
    auto it = index_.find(text);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  template <class Pred>
  void removeIf(Pred pred) {
    for (auto it = order_.begin(); it != order_.end();) {
      if (pred(it->first, it->second)) {
        index_.erase(it->first);
        it = order_.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::vector<KeyBinding> values() const {
    std::vector<KeyBinding> out;
    out.reserve(order_.size());
    for (const auto& [text, b] : order_) out.push_back(b);
    return out;
  }

 private:
  std::list<std::pair<std::string, KeyBinding>> order_;
  std::unordered_map<std::string, std::list<std::pair<std::string, KeyBinding>>::iterator> index_;
};

bool startsSequence(const std::string& text, const std::string& prefix) {
  return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0 && text[prefix.size()] == ' ';
}

// The contexts whose bindings context `c` applies, in order.
std::vector<C> inheritedContexts(C c) {
  switch (c) {
    case C::workspace: return {C::workspace};
    case C::project: return {C::workspace, C::picker, C::project};
    default: return {C::workspace, c};
  }
}

void applyFileBinding(OrderedBindings& m, const KeyBinding& b, const std::vector<KeyBinding>& defaults) {
  std::string t = b.text();
  if (b.command()) {
    m.removeIf([&](const std::string& k, const KeyBinding& e) { return e.outsideTerminal() && startsSequence(t, k); });
    m.set(t, b);
    return;
  }
  std::set<std::string> unboundCommands;
  for (const KeyBinding& d : defaults) {
    if (d.outsideTerminal() || !d.command()) continue;
    std::string dt = d.text();
    if (dt != t && !startsSequence(dt, t)) continue;
    const KeyBinding* held = m.get(dt);
    if (held && !held->custom() && !held->outsideTerminal() && held->command() == d.command() &&
        held->context() == d.context())
      unboundCommands.insert(*d.command());
  }
  m.removeIf([&](const std::string&, const KeyBinding& e) {
    return e.outsideTerminal() && e.command() && unboundCommands.count(*e.command());
  });
  m.removeIf([&](const std::string& k, const KeyBinding&) { return k == t || startsSequence(k, t); });
}

std::string ambiguity(const KeyBinding& b, C c) {
  return "Ambiguous prefix for " + b.text() + " in " + std::string(keymapContextName(c)) +
         "; unbind the shorter command before defining a sequence";
}

}  // namespace

ResolvedKeymap::ResolvedKeymap(const std::vector<KeyBinding>& defaults, const KeymapConfig& config) {
  for (C c : kKeymapContexts) {
    OrderedBindings m;
    std::vector<C> lists = inheritedContexts(c);
    bool aliasesApply = c != C::picker && c != C::project;
    for (C from : lists)
      for (const KeyBinding& d : defaults)
        if (d.context() == from && (aliasesApply || !d.outsideTerminal())) m.set(d.text(), d);
    for (C from : lists)
      for (const KeyBinding& f : config.bindings)
        if (f.context() == from) applyFileBinding(m, f, defaults);
    bindings_[std::size_t(c)] = m.values();
  }
  for (C c : kKeymapContexts) {
    auto root = std::make_unique<Node>();
    for (const KeyBinding& b : bindings_[std::size_t(c)]) {
      Node* node = root.get();
      for (const KeyStroke& s : b.strokes()) {
        if (node->command) throw KeymapFormatError(ambiguity(b, c));
        auto& child = node->children[s];
        if (!child) child = std::make_unique<Node>();
        node = child.get();
      }
      if (!node->children.empty()) throw KeymapFormatError(ambiguity(b, c));
      node->command = b.command();
      node->outsideTerminal = b.outsideTerminal();
    }
    trees_[std::size_t(c)] = std::move(root);
  }
}

ResolvedKeymap::~ResolvedKeymap() = default;

KeymapMatch ResolvedKeymap::match(C c, const std::vector<KeyStroke>& strokes) const {
  const Node* node = trees_[std::size_t(c)].get();
  for (const KeyStroke& s : strokes) {
    auto it = node->children.find(s);
    if (it == node->children.end()) return {};
    node = it->second.get();
  }
  return {node->command, !node->children.empty(), node->outsideTerminal};
}

std::vector<KeyBinding> ResolvedKeymap::continuations(C c, const std::vector<KeyStroke>& strokes) const {
  std::vector<KeyBinding> out;
  for (const KeyBinding& b : bindingsFor(c)) {
    if (b.strokes().size() <= strokes.size()) continue;
    if (std::equal(strokes.begin(), strokes.end(), b.strokes().begin())) out.push_back(b);
  }
  return out;
}

}  // namespace corvane
