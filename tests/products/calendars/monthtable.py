#!/usr/bin/env python3
"""Prints the day grid of every month from 1900 to 2100 as python's calendar
module lays it out with Sunday first: "YYYY MM" and 42 day numbers, 0 where
no day of the month falls."""
import calendar

sunday_first = calendar.Calendar(6)
for year in range(1900, 2101):
    for month in range(1, 13):
        weeks = sunday_first.monthdayscalendar(year, month)
        days = [d for week in weeks for d in week]
        days += [0] * (42 - len(days))
        print(year, month, *days)
