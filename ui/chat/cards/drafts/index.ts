// The chat's cards for fenced "calendar" and "email" blocks.

import "./draft_cards.css";

import { registerFenceCard } from "../../../assistant/cards/registry";
import { ChatCalendarCard } from "./CalendarCard";
import { EmailCard } from "./EmailCard";

registerFenceCard("calendar", ChatCalendarCard);
registerFenceCard("email", EmailCard);
