/*
 * Defines the tag strings the handlers compare with. Spelling is part of each value: "Breackable"
 * changed here alone would stop matching objects tagged that way. They are built at program
 * start-up, so other static initialisers must not read them.
 */
#include "race/TagHandler.h"

namespace game {

const std::string TagHandler::PlayerTag = "Player";
const std::string TagHandler::FinishLineTag = "FinishLine";
const std::string TagHandler::WaterTag = "Water";
const std::string TagHandler::FloorTag = "Floor";
const std::string TagHandler::PaddleTag = "Paddle";
const std::string TagHandler::MultiplyTag = "Multiplier";
const std::string TagHandler::PickItemTag = "PickUp";
const std::string TagHandler::BreackItemTag = "Breackable";
const std::string TagHandler::CabinTag = "Cabin";
const std::string TagHandler::ItemTag = "Item";
const std::string TagHandler::PipeTag = "Pipe";
const std::string TagHandler::BranchTag = "Branch";
const std::string TagHandler::RockTag = "Rock";

}  // namespace game
