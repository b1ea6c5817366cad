/*
 * Keeps the tools in a vector, with a name-to-index map and a ready-made listing that grow along
 * with it.
 */
#include "mcpserver/tool.h"

#include <stdexcept>

namespace mcpserver {

void ToolTable::Add(Tool tool) {
  if (by_name_.contains(tool.info.Name)) throw std::invalid_argument("duplicate tool " + tool.info.Name);
  by_name_[tool.info.Name] = tools_.size();
  list_.push_back({{"name", tool.info.Name},
                   {"description", tool.info.Description},
                   {"inputSchema", tool.input_schema},
                   {"outputSchema", tool.output_schema}});
  tools_.push_back(std::move(tool));
}

const Tool* ToolTable::Find(const std::string& name) const {
  auto it = by_name_.find(name);
  // The pointer goes into the vector, so a later Add may invalidate it.
  return it == by_name_.end() ? nullptr : &tools_[it->second];
}

}  // namespace mcpserver
